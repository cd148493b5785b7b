/*
 * Turns the entries into a poll array, waits with PollUnlessTerminated and copies the reported
 * bits back; the single-descriptor form is a list of one.
 */
#include "sockets/fd_wait.h"

#include "kernel/termination.h"

#include <cerrno>
#include <vector>

namespace platform {

FdWaitResult WaitForFds(std::span<FdWaitEntry> entries, std::optional<std::chrono::milliseconds> timeout) {
    std::vector<pollfd> fds;
    fds.reserve(entries.size());
    for (const auto& entry : entries)
        fds.push_back({entry.fd, entry.events, 0});
    // -1 is poll's value for no limit.
    const int ready =
        PollUnlessTerminated(fds.data(), fds.size(), timeout ? static_cast<int>(timeout->count()) : -1);
    // On this path the entries keep their old revents; ECANCELED marks a terminated thread.
    if (ready < 0)
        return errno == ECANCELED ? FdWaitResult::Terminated : FdWaitResult::Failed;
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].revents = fds[i].revents;
    return ready == 0 ? FdWaitResult::TimedOut : FdWaitResult::Ready;
}

FdWaitResult WaitForFd(int fd, short events, std::optional<std::chrono::milliseconds> timeout) {
    FdWaitEntry entry{fd, events};
    return WaitForFds({&entry, 1}, timeout);
}

} // namespace platform
