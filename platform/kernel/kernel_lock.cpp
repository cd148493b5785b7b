#include "kernel/kernel_lock.h"

namespace platform {

std::mutex& KernelMutex() {
    // Never destroyed: threads still running at exit keep using it.
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

} // namespace platform
