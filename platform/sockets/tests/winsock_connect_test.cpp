// A blocking connect to a peer that never answers ends in bounded time, and
// stays a blocking call that termination and closesocket end at once.

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_sockets.h"

#include <platform/kernel.h>

#include <chrono>
#include <future>

using namespace vxtest;

namespace {

// Far below the two minutes Linux would keep trying, and below the default
// bound, so only the setting can make the connect end in time.
constexpr auto kBound = std::chrono::seconds(15);

struct ConnectResult {
    int result;
    int error;
};

ConnectResult ConnectTo(SOCKET s, USHORT port) {
    const sockaddr_in addr = Loopback(port);
    const int result = connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    return {result, WSAGetLastError()};
}

} // namespace

TEST_F(WinsockTest, BlockingConnectToAPeerThatNeverAnswersTimesOut) {
    DeafListener deaf = MakeDeafListener();
    ScopedConnectTimeout timeout(300);
    ScopedSocket client(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    auto connecting = std::async(std::launch::async, [&] { return ConnectTo(client, deaf.port); });
    if (connecting.wait_for(kBound) != std::future_status::ready) {
        client.Reset(); // wakes the connect
        FAIL() << "the connect did not end by its time-out";
    }
    const ConnectResult ended = connecting.get();
    EXPECT_EQ(ended.result, SOCKET_ERROR);
    EXPECT_EQ(ended.error, WSAETIMEDOUT);

    // The abandoned attempt left the socket free to connect elsewhere.
    USHORT port = 0;
    ScopedSocket listener = MakeListener(port);
    EXPECT_EQ(ConnectTo(client, port).result, 0);
}

namespace {

struct BlockedConnect {
    SOCKET s;
    USHORT port;
    ConnectResult ended{};
};

DWORD WINAPI ConnectThread(LPVOID parameter) {
    auto* call = static_cast<BlockedConnect*>(parameter);
    call->ended = ConnectTo(call->s, call->port);
    return 0;
}

} // namespace

TEST_F(WinsockTest, BlockedConnectEndsAtOnceWhenTerminatedOrClosed) {
    enum class Stop { Terminate, Close };
    for (const Stop stop : {Stop::Terminate, Stop::Close}) {
        SCOPED_TRACE(stop == Stop::Terminate ? "terminated" : "closed");
        DeafListener deaf = MakeDeafListener();
        ScopedSocket client(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        BlockedConnect call{client, deaf.port};
        DWORD threadId = 0;
        const HANDLE thread = CreateThread(nullptr, 0, ConnectThread, &call, 0, &threadId);
        ASSERT_NE(thread, nullptr);
        EXPECT_TRUE(WaitUntilBlocked(threadId));
        if (stop == Stop::Terminate)
            ASSERT_TRUE(TerminateThread(thread, 9));
        else
            client.Reset();
        ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
        CloseHandle(thread);
        EXPECT_EQ(call.ended.result, SOCKET_ERROR);
        EXPECT_EQ(call.ended.error, WSAEINTR);
    }
}
