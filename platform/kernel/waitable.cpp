#include "kernel/waitable.h"

#include "kernel/thread.h"

namespace platform {

// Waiters hold references to what they wait on, so none is left here.
Waitable::~Waitable() = default;

bool Waitable::Acquire(Thread&) {
    return false;
}

void Waitable::WakeWaiters() {
    for (Thread* waiter : m_waiters)
        waiter->Wake();
}

} // namespace platform
