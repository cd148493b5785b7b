#pragma once

#include "sockets/native_socket.h"

#include <chrono>
#include <optional>
#include <span>

namespace platform {

// One socket of a readiness wait (WSAPoll).
struct SocketPoll {
    NativeSocket* socket;
    bool wantRead = false;
    bool wantWrite = false;
    bool readable = false;
    bool writable = false;
    bool error = false;
    bool hangUp = false;
};

// Waits until one of the sockets is ready, the time-out passes (none: no
// limit) or the calling thread is terminated. Returns 0 or a Winsock error
// (WSAETIMEDOUT after the time-out).
int PollSockets(std::span<SocketPoll> polls, std::optional<std::chrono::milliseconds> timeout);

} // namespace platform
