#include "tests/support/vxtest_sockets.h"

#include "tests/support/vxtest_eventually.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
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

// Binding to port 0 makes the system choose a free port, and getsockname then tells which; port
// receives it in host byte order. The port stays open as long as the caller keeps the returned
// socket.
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
    // Connecting before accepting works on one thread because the system completes the handshake
    // through the listener's backlog. The listener closes on return; the accepted socket does not
    // depend on it.
    pair.client = ConnectLoopback(port);
    pair.server = ScopedSocket(accept(listener, nullptr, nullptr));
    EXPECT_NE(pair.server.get(), INVALID_SOCKET) << WSAGetLastError();
    return pair;
}

void SendAll(SOCKET s, const std::string& data) {
    // Expects a single send to take everything, so on a non-blocking socket with a full buffer the
    // test fails.
    ASSERT_EQ(send(s, data.data(), static_cast<int>(data.size()), 0), static_cast<int>(data.size()))
        << WSAGetLastError();
}

std::string RecvExactly(SOCKET s, size_t count) {
    std::string data(count, '\0');
    size_t got = 0;
    // recv may give less than asked: for a count of 10 it can give 4 and then 6. A result of 0
    // means that the peer closed, a negative one an error; both end the loop and the result is cut
    // to what came.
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
    // A poll result of 0 means that 200 milliseconds passed without an event. A peer that closes
    // also counts as an event, so the answer is then false.
    return WSAPoll(&entry, 1, 200) == 0;
}

namespace {

// One row of /proc/net/tcp: the local and remote ends ("address:port" in
// hexadecimal), the state and the transmit and receive queues.
struct TcpRow {
    std::string local, remote, state, queues;
};

USHORT PortOf(const std::string& end) {
    const size_t colon = end.find(':');
    // "0100007F:1F90" gives 8080, from the hexadecimal digits after the colon. An end without a
    // colon gives 0.
    return colon == std::string::npos ? 0
                                      : static_cast<USHORT>(std::stoul(end.substr(colon + 1), nullptr, 16));
}

// The first row that matches, if any.
std::optional<TcpRow> FindTcpRow(const std::function<bool(const TcpRow&)>& matches) {
    // This table lists IPv4 sockets of the process's own network namespace. It is read afresh at
    // each call, so polling sees changes.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot;
        TcpRow row;
        fields >> slot >> row.local >> row.remote >> row.state >> row.queues;
        if (matches(row))
            return row;
    }
    return std::nullopt;
}

} // namespace

int AcceptQueueLength(USHORT port) {
    constexpr const char* kListening = "0A";
    const auto row =
        FindTcpRow([&](const TcpRow& row) { return row.state == kListening && PortOf(row.local) == port; });
    // For a listening socket the receive queue counts the connections that wait for accept:
    // "00000000:00000001" gives 1. With no listener on the port the result is -1, which differs
    // from an empty queue's 0.
    return row ? static_cast<int>(std::stoul(row->queues.substr(row->queues.find(':') + 1), nullptr, 16))
               : -1;
}

bool ConnectPendingTo(USHORT port) {
    constexpr const char* kSynSent = "02";
    // In this state the first packet has been sent and not answered, so the connect is still under
    // way.
    return FindTcpRow([&](const TcpRow& row) { return row.state == kSynSent && PortOf(row.remote) == port; })
        .has_value();
}

DeafListener MakeDeafListener() {
    DeafListener deaf;
    deaf.listener = ScopedSocket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in addr = Loopback(0);
    EXPECT_EQ(bind(deaf.listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    // With a backlog of 0 Linux still queues one connection. The one made below fills the queue,
    // and as nobody accepts it, later connects stay pending.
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

// The variable holds for the whole process, and the destructor removes it without bringing back an
// earlier value, so these objects should not be nested.
ScopedConnectTimeout::ScopedConnectTimeout(DWORD milliseconds) {
    setenv("VX_CONNECT_TIMEOUT_MS", std::to_string(milliseconds).c_str(), 1);
}

ScopedConnectTimeout::~ScopedConnectTimeout() {
    unsetenv("VX_CONNECT_TIMEOUT_MS");
}

} // namespace vxtest
