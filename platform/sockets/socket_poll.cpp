/*
 * Turns socket readiness requests into one wait on their descriptors, and its outcome into
 * per-socket flags or a Winsock error code.
 */
#include "sockets/socket_poll.h"

#include "sockets/fd_wait.h"
#include "sockets/wsa_error.h"

#include <platform/winsock_base.h>

#include <poll.h>

#include <cerrno>
#include <vector>

namespace platform {

int PollSockets(std::span<SocketPoll> polls, std::optional<std::chrono::milliseconds> timeout) {
    std::vector<FdWaitEntry> entries;
    entries.reserve(polls.size());
    for (const auto& poll : polls)
        entries.push_back({poll.socket->Fd(), static_cast<short>((poll.wantRead ? POLLIN : 0) |
                                                                 (poll.wantWrite ? POLLOUT : 0))});
    switch (WaitForFds(entries, timeout)) {
    case FdWaitResult::TimedOut:
        return WSAETIMEDOUT;
    case FdWaitResult::Terminated:
        return WSAEINTR;
    case FdWaitResult::Failed:
        // Read straight after the wait, before another call can overwrite errno.
        return WsaErrorFromErrno(errno);
    case FdWaitResult::Ready:
        break;
    }
    // Entries were pushed in the order of polls, so index i is the same socket in both. Results
    // other than Ready leave the caller's flags untouched.
    for (size_t i = 0; i < polls.size(); ++i) {
        const short revents = entries[i].revents;
        polls[i].readable = revents & POLLIN;
        polls[i].writable = revents & POLLOUT;
        polls[i].error = revents & POLLERR;
        polls[i].hangUp = revents & POLLHUP;
    }
    return 0;
}

} // namespace platform
