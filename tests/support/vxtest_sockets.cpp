#include "tests/support/vxtest_sockets.h"

#include "tests/support/vxtest_eventually.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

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

int AcceptQueueLength(USHORT port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const size_t colon = local.find(':');
        constexpr const char* kListening = "0A";
        if (colon == std::string::npos || state != kListening ||
            std::stoul(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        return static_cast<int>(std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16));
    }
    return -1;
}

DeafListener MakeDeafListener() {
    DeafListener deaf;
    deaf.listener = ScopedSocket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in addr = Loopback(0);
    EXPECT_EQ(bind(deaf.listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(deaf.listener, 0), 0);
    sockaddr_in bound{};
    int length = sizeof bound;
    EXPECT_EQ(getsockname(deaf.listener, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    deaf.port = ntohs(bound.sin_port);
    deaf.waiting = ConnectLoopback(deaf.port);
    // The caller's connect ends before the listener's side has queued it.
    EXPECT_TRUE(Eventually([&] { return AcceptQueueLength(deaf.port) >= 1; }))
        << "the accept queue never filled";
    return deaf;
}

ScopedConnectTimeout::ScopedConnectTimeout(DWORD milliseconds) {
    setenv("VX_CONNECT_TIMEOUT_MS", std::to_string(milliseconds).c_str(), 1);
}

ScopedConnectTimeout::~ScopedConnectTimeout() {
    unsetenv("VX_CONNECT_TIMEOUT_MS");
}

} // namespace vxtest
