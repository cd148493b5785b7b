#pragma once

// Loopback sockets through the platform's Winsock calls, for tests of the
// sockets area and of the code above it.

#include <platform/sockets.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vxtest {

// Closes its socket at the end of the scope.
class ScopedSocket {
public:
    ScopedSocket() = default;
    explicit ScopedSocket(SOCKET s) : m_s(s) {}
    ScopedSocket(ScopedSocket&& other) noexcept : m_s(std::exchange(other.m_s, INVALID_SOCKET)) {}
    ScopedSocket& operator=(ScopedSocket&& other) noexcept {
        Reset(std::exchange(other.m_s, INVALID_SOCKET));
        return *this;
    }
    ~ScopedSocket() { Reset(); }

    SOCKET get() const { return m_s; }
    operator SOCKET() const { return m_s; }
    SOCKET release() { return std::exchange(m_s, INVALID_SOCKET); }
    void Reset(SOCKET s = INVALID_SOCKET) {
        if (m_s != INVALID_SOCKET)
            closesocket(m_s);
        m_s = s;
    }

private:
    SOCKET m_s = INVALID_SOCKET;
};

// Starts Winsock for each test and stops it after.
class WinsockTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

sockaddr_in Loopback(USHORT port);
// A TCP socket listening on 127.0.0.1 at a port the system chose.
ScopedSocket MakeListener(USHORT& port);
// A blocking connect to 127.0.0.1:port.
ScopedSocket ConnectLoopback(USHORT port);

struct SocketPair {
    ScopedSocket client;
    ScopedSocket server;
};
// A connected pair, both blocking.
SocketPair MakeConnectedPair();

// Sends all bytes on a blocking socket.
void SendAll(SOCKET s, const std::string& data);
// Receives exactly count bytes on a blocking socket.
std::string RecvExactly(SOCKET s, size_t count);

// Makes a socket non-blocking.
void SetNonBlocking(SOCKET s);

// True when nothing can be read from s within 200 ms.
bool NothingArrives(SOCKET s);

// The callers waiting in the accept queue of the loopback listener at port,
// as /proc/net/tcp shows them (its receive-queue column for a listener); -1
// when there is no such listener. A caller's connect ends before the
// listener's side has queued it, so a test that wants it queued waits for it.
int AcceptQueueLength(USHORT port);
// Whether a connect to the loopback port waits for its answer (SYN_SENT).
bool ConnectPendingTo(USHORT port);

// A listener on 127.0.0.1 that never answers a connect: its accept queue is
// full (backlog 0 and one caller waiting), so the system drops every further
// SYN and a connect to it waits until it gives up.
struct DeafListener {
    ScopedSocket listener;
    ScopedSocket waiting; // the caller that fills the queue
    USHORT port = 0;
};
DeafListener MakeDeafListener();

// Sets the platform's blocking-connect time-out (VX_CONNECT_TIMEOUT_MS) for
// the life of the object.
class ScopedConnectTimeout {
public:
    explicit ScopedConnectTimeout(DWORD milliseconds);
    ~ScopedConnectTimeout();
    ScopedConnectTimeout(const ScopedConnectTimeout&) = delete;
    ScopedConnectTimeout& operator=(const ScopedConnectTimeout&) = delete;
};

} // namespace vxtest
