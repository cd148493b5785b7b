#pragma once

// Sockets of the communication library over loopback, for its tests.

#include "comm/VPSocketFactory.h"
#include "tests/support/vxtest_sockets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace commtest {

struct SocketDestroyer {
    void operator()(VPSocket* pSocket) const { VPSocketFactory::DestroySocket(pSocket); }
};
using SocketPtr = std::unique_ptr<VPSocket, SocketDestroyer>;

// Starts the library (without the notification window) for each test.
class CommSocketTest : public testing::Test {
protected:
    void SetUp() override;
};

SocketPtr NewSocket();
CSocketAddress LoopbackAddress(USHORT nPort);
// A socket listening on 127.0.0.1 at a port the system chose.
SocketPtr NewListener(USHORT& nPort);
// A port where nothing listens.
USHORT ClosedPort();

struct ConnectedSockets {
    SocketPtr client;   // connected with Connect
    SocketPtr accepted; // taken with Accept
};
ConnectedSockets ConnectPair();

// A socket of the library connected to a plain Winsock socket.
struct SocketWithPeer {
    SocketPtr socket;
    vxtest::ScopedSocket peer;
};
SocketWithPeer ConnectToPeer();

} // namespace commtest
