#pragma once

#include <platform/types.h>

#include <mutex>

namespace platform {

// The one lock over the state of every waitable object and every waiter list
// of the process. It is held only for short state changes and checks, never
// while calling out of the kernel area; kernel object destructors never take
// it, so a last reference may be dropped while it is held.
VXAPI std::mutex& KernelMutex();

using KernelLock = std::unique_lock<std::mutex>;

} // namespace platform
