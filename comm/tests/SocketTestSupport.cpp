/*
 * Builds the loopback sockets the tests work with, each connected pair within one thread. The
 * connecting helpers open a listener on a port the system picks, connect to it, accept, and let
 * the listener go on return; the accepted connection does not depend on it.
 */
#include "comm/tests/SocketTestSupport.h"

#include "comm/VPSocketStartup.h"

namespace commtest {

void CommSocketTest::SetUp() {
    ASSERT_TRUE(VPSocketStartup(2, 2, FALSE));
}

SocketPtr NewSocket() {
    VPSocket* pSocket = nullptr;
    EXPECT_EQ(VPSocketFactory::CreateSocket(0, &pSocket), S_OK);
    return SocketPtr(pSocket);
}

CSocketAddress LoopbackAddress(USHORT nPort) {
    CSocketAddress addr;
    addr.SetAddr(htonl(INADDR_LOOPBACK), nPort);
    return addr;
}

SocketPtr NewListener(USHORT& nPort) {
    // A listening handle of our own, so that its port can be read, adopted
    // by the socket (state bound) and listened on again.
    const SOCKET hListener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Port 0 lets the system choose a free port at bind; getsockname below reads back which one.
    sockaddr_in addr = LoopbackAddress(0).GetRecord();
    EXPECT_EQ(bind(hListener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(hListener, 5), 0);
    int nLength = sizeof addr;
    EXPECT_EQ(getsockname(hListener, reinterpret_cast<sockaddr*>(&addr), &nLength), 0);
    nPort = ntohs(addr.sin_port);
    SocketPtr listener = NewSocket();
    EXPECT_EQ(listener->Attach(hListener), S_OK);
    EXPECT_EQ(listener->GetState(), SS_BOUND);
    EXPECT_EQ(listener->Listen(5), S_OK);
    return listener;
}

USHORT ClosedPort() {
    USHORT nPort = 0;
    // The returned listener is a temporary, destroyed at the end of this statement, so nothing
    // listens on the port by the time it is returned.
    NewListener(nPort);
    return nPort;
}

ConnectedSockets ConnectPair() {
    USHORT nPort = 0;
    SocketPtr listener = NewListener(nPort);
    ConnectedSockets pair{NewSocket(), NewSocket()};
    // Connect can finish before Accept is called because the system completes the handshake into
    // the listener's backlog; no second thread is needed.
    EXPECT_EQ(pair.client->Connect(LoopbackAddress(nPort), nullptr, 0), S_OK);
    EXPECT_EQ(listener->Accept(pair.accepted.get(), nullptr, 0), S_OK);
    return pair;
}

SocketWithPeer ConnectToPeer() {
    USHORT nPort = 0;
    vxtest::ScopedSocket listener = vxtest::MakeListener(nPort);
    SocketWithPeer pair{NewSocket(), {}};
    EXPECT_EQ(pair.socket->Connect(LoopbackAddress(nPort), nullptr, 0), S_OK);
    pair.peer = vxtest::ScopedSocket(accept(listener, nullptr, nullptr));
    return pair;
}

} // namespace commtest
