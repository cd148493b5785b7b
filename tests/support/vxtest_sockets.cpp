#include "tests/support/vxtest_sockets.h"

namespace vxtest {

void WinsockTest::SetUp() {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
}

void WinsockTest::TearDown() {
    WSACleanup();
}

sockaddr_in Loopback(USHORT port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

ScopedSocket MakeListener(USHORT& port) {
    ScopedSocket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    EXPECT_NE(listener.get(), INVALID_SOCKET);
    const sockaddr_in addr = Loopback(0);
    EXPECT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(listener, 5), 0);
    sockaddr_in bound{};
    int length = sizeof bound;
    EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    port = ntohs(bound.sin_port);
    return listener;
}

ScopedSocket ConnectLoopback(USHORT port) {
    ScopedSocket client(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in addr = Loopback(port);
    EXPECT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << WSAGetLastError();
    return client;
}

SocketPair MakeConnectedPair() {
    USHORT port = 0;
    ScopedSocket listener = MakeListener(port);
    SocketPair pair;
    pair.client = ConnectLoopback(port);
    pair.server = ScopedSocket(accept(listener, nullptr, nullptr));
    EXPECT_NE(pair.server.get(), INVALID_SOCKET) << WSAGetLastError();
    return pair;
}

void SendAll(SOCKET s, const std::string& data) {
    ASSERT_EQ(send(s, data.data(), static_cast<int>(data.size()), 0), static_cast<int>(data.size()))
        << WSAGetLastError();
}

std::string RecvExactly(SOCKET s, size_t count) {
    std::string data(count, '\0');
    size_t got = 0;
    while (got < count) {
        const int n = recv(s, data.data() + got, static_cast<int>(count - got), 0);
        if (n <= 0) {
            ADD_FAILURE() << "recv gave " << n << ", error " << WSAGetLastError();
            break;
        }
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    return data;
}

void SetNonBlocking(SOCKET s) {
    ULONG on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
}

bool NothingArrives(SOCKET s) {
    WSAPOLLFD entry{s, POLLIN, 0};
    return WSAPoll(&entry, 1, 200) == 0;
}

} // namespace vxtest
