#pragma once

#include <chrono>
#include <optional>
#include <span>

namespace platform {

enum class FdWaitResult { Ready, TimedOut, Terminated, Failed };

// One descriptor of a wait: events and revents are poll(2) bits.
struct FdWaitEntry {
    int fd;
    short events;
    short revents = 0;
};

// Waits until one of the descriptors reports its events (or an error or
// hang-up), the time-out passes (none: no limit), or the calling thread is
// terminated (TerminateThread), whichever comes first. Failed leaves errno set.
FdWaitResult WaitForFds(std::span<FdWaitEntry> entries, std::optional<std::chrono::milliseconds> timeout);

// The same for one descriptor.
FdWaitResult WaitForFd(int fd, short events, std::optional<std::chrono::milliseconds> timeout);

} // namespace platform
