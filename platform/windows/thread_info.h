#pragma once

// The thread identity and clock that messages carry.

#include <platform/types.h>

#include <ctime>
#include <unistd.h>

namespace platform {

// The identifier GetWindowThreadProcessId reports and PostThreadMessageA takes.
inline DWORD CurrentThreadIdForWindows() {
    return static_cast<DWORD>(::gettid());
}

// Milliseconds since boot, wrapping like GetTickCount: the time of a message.
inline DWORD MessageTime() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                              static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

} // namespace platform
