#include "tests/support/vxtest_sockets.h"

#include <platform/kernel.h>

#include <future>
#include <string>

using namespace vxtest;

namespace {

// A socket selected on its own event, with a way to wait for its events.
class SelectedSocket {
public:
    SelectedSocket(SOCKET s, LONG mask, WSAEVENT event = WSACreateEvent()) : m_s(s), m_event(event) {
        EXPECT_NE(m_event, WSA_INVALID_EVENT);
        EXPECT_EQ(WSAEventSelect(m_s, m_event, mask), 0) << WSAGetLastError();
    }
    ~SelectedSocket() { WSACloseEvent(m_event); }

    // The events recorded once the event is signalled (at most 10 s), read
    // and cleared; 0 when nothing came.
    WSANETWORKEVENTS Wait(DWORD milliseconds = 10000) {
        WSANETWORKEVENTS events{};
        if (WSAWaitForMultipleEvents(1, &m_event, FALSE, milliseconds, FALSE) == WSA_WAIT_EVENT_0) {
            EXPECT_EQ(WSAEnumNetworkEvents(m_s, m_event, &events), 0);
        }
        return events;
    }
    // Waits until every event of wanted has come (several wake-ups may be
    // needed); returns the union.
    WSANETWORKEVENTS WaitFor(LONG wanted) {
        WSANETWORKEVENTS all{};
        for (int i = 0; i < 10 && (all.lNetworkEvents & wanted) != wanted; ++i) {
            const WSANETWORKEVENTS events = Wait();
            all.lNetworkEvents |= events.lNetworkEvents;
            for (int bit = 0; bit < FD_MAX_EVENTS; ++bit)
                if (events.lNetworkEvents & (1 << bit))
                    all.iErrorCode[bit] = events.iErrorCode[bit];
        }
        return all;
    }
    // Nothing recorded within a short while.
    bool Quiet() { return Wait(200).lNetworkEvents == 0; }
    WSAEVENT event() const { return m_event; }

private:
    SOCKET m_s;
    WSAEVENT m_event;
};

} // namespace

TEST_F(WinsockTest, ReadIsSignalledAgainWhileDataRemains) {
    SocketPair pair = MakeConnectedPair();
    SelectedSocket selected(pair.server, FD_READ | FD_CLOSE);
    SendAll(pair.client, std::string(100, 'r'));

    EXPECT_EQ(selected.Wait().lNetworkEvents, FD_READ);
    // No further FD_READ before a recv re-enables it, however much arrives.
    SendAll(pair.client, std::string(100, 's'));
    EXPECT_TRUE(selected.Quiet());

    char buffer[300];
    ASSERT_EQ(recv(pair.server, buffer, 10, 0), 10);
    EXPECT_EQ(selected.Wait().lNetworkEvents, FD_READ);

    // Drained to WSAEWOULDBLOCK: nothing until new data.
    int got = 0;
    while (recv(pair.server, buffer, sizeof buffer, 0) > 0)
        ++got;
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    selected.Wait(0);
    EXPECT_TRUE(selected.Quiet());
    SendAll(pair.client, "t");
    EXPECT_EQ(selected.Wait().lNetworkEvents, FD_READ);
}

TEST_F(WinsockTest, CloseIsSignalledOnceAfterThePeersFin) {
    SocketPair pair = MakeConnectedPair();
    SelectedSocket selected(pair.server, FD_READ | FD_CLOSE);
    SendAll(pair.client, "last");
    ASSERT_EQ(shutdown(pair.client, SD_SEND), 0);

    const WSANETWORKEVENTS events = selected.WaitFor(FD_READ | FD_CLOSE);
    ASSERT_EQ(events.lNetworkEvents, FD_READ | FD_CLOSE);
    EXPECT_EQ(events.iErrorCode[FD_CLOSE_BIT], 0);
    EXPECT_EQ(RecvExactly(pair.server, 4), "last");
    char byte;
    EXPECT_EQ(recv(pair.server, &byte, 1, 0), 0);
    EXPECT_TRUE(selected.Quiet());
}

TEST_F(WinsockTest, CloseIsSignalledAfterAReset) {
    SocketPair pair = MakeConnectedPair();
    SelectedSocket selected(pair.server, FD_READ | FD_CLOSE);
    const linger abortive{1, 0};
    setsockopt(pair.client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
    pair.client.Reset();

    const WSANETWORKEVENTS events = selected.WaitFor(FD_CLOSE);
    EXPECT_EQ(events.lNetworkEvents, FD_CLOSE);
    EXPECT_EQ(events.iErrorCode[FD_CLOSE_BIT], WSAECONNRESET);
    char byte;
    EXPECT_EQ(recv(pair.server, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(WinsockTest, AcceptIsSignalledAgainAndAcceptedSocketsInheritTheSelection) {
    USHORT port = 0;
    ScopedSocket listener = MakeListener(port);
    SelectedSocket selected(listener, FD_ACCEPT);
    ScopedSocket first = ConnectLoopback(port);
    ScopedSocket second = ConnectLoopback(port);

    EXPECT_EQ(selected.Wait().lNetworkEvents, FD_ACCEPT);
    ScopedSocket accepted(accept(listener, nullptr, nullptr));
    ASSERT_NE(accepted.get(), INVALID_SOCKET);
    // The second caller still waits.
    EXPECT_EQ(selected.Wait().lNetworkEvents, FD_ACCEPT);
    ScopedSocket accepted2(accept(listener, nullptr, nullptr));
    ASSERT_NE(accepted2.get(), INVALID_SOCKET);
    EXPECT_TRUE(selected.Quiet());

    // Selected like its listener: non-blocking, and it cannot be made
    // blocking until the selection is cancelled.
    char byte;
    EXPECT_EQ(recv(accepted, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ULONG blocking = 0;
    EXPECT_EQ(ioctlsocket(accepted, FIONBIO, &blocking), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    ASSERT_EQ(WSAEventSelect(accepted, nullptr, 0), 0);
    EXPECT_EQ(ioctlsocket(accepted, FIONBIO, &blocking), 0);
}

TEST_F(WinsockTest, WriteIsSignalledAgainAfterASendWouldBlock) {
    SocketPair pair = MakeConnectedPair();
    const int small = 4096;
    setsockopt(pair.client, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
    SelectedSocket selected(pair.client, FD_WRITE | FD_CLOSE);
    // A connected socket is writable at once.
    EXPECT_EQ(selected.Wait().lNetworkEvents, FD_WRITE);

    const std::string chunk(65536, 'w');
    size_t queued = 0;
    for (;;) {
        const int n = send(pair.client, chunk.data(), static_cast<int>(chunk.size()), 0);
        if (n == SOCKET_ERROR)
            break;
        queued += static_cast<size_t>(n);
    }
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(RecvExactly(pair.server, queued).size(), queued);
    EXPECT_EQ(selected.Wait().lNetworkEvents, FD_WRITE);
}

TEST_F(WinsockTest, ConnectIsSignalledWithItsResult) {
    USHORT port = 0;
    ScopedSocket listener = MakeListener(port);
    USHORT closedPort = 0;
    { ScopedSocket probe = MakeListener(closedPort); }
    struct Case {
        USHORT port;
        int error;
    };
    for (const Case c : {Case{port, 0}, Case{closedPort, WSAECONNREFUSED}}) {
        ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        SelectedSocket selected(s, FD_CONNECT | FD_READ | FD_CLOSE);
        const sockaddr_in to = Loopback(c.port);
        const int result = connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (result == SOCKET_ERROR) {
            EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        }
        const WSANETWORKEVENTS events = selected.WaitFor(FD_CONNECT);
        EXPECT_EQ(events.lNetworkEvents, FD_CONNECT) << c.port;
        EXPECT_EQ(events.iErrorCode[FD_CONNECT_BIT], c.error);
    }
}

TEST_F(WinsockTest, EnumeratingResetsTheEventAndANewSelectionStartsAfresh) {
    SocketPair pair = MakeConnectedPair();
    SelectedSocket selected(pair.server, FD_READ);
    SendAll(pair.client, "x");
    EXPECT_EQ(selected.Wait().lNetworkEvents, FD_READ);
    EXPECT_EQ(WaitForSingleObject(selected.event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // Selecting again records what holds now: the byte is still there.
    ASSERT_EQ(WSAEventSelect(pair.server, selected.event(), FD_READ), 0);
    EXPECT_EQ(selected.Wait().lNetworkEvents, FD_READ);

    // Cancelled: nothing is recorded any more.
    ASSERT_EQ(WSAEventSelect(pair.server, nullptr, 0), 0);
    SendAll(pair.client, "y");
    EXPECT_TRUE(selected.Quiet());
}

// Until the peer's bytes have reached the socket (nobody waits on its event).
void AwaitArrival(SOCKET s) {
    for (int i = 0; i < 1000; ++i) {
        ULONG waiting = 0;
        ASSERT_EQ(ioctlsocket(s, FIONREAD, &waiting), 0);
        if (waiting > 0)
            return;
        Sleep(5);
    }
    FAIL() << "nothing arrived";
}

// Readiness is recorded when a waiter or WSAEnumNetworkEvents looks at the
// socket: whatever looks sees what arrived while nobody did.
TEST_F(WinsockTest, WhatArrivedWhileNobodyWaitedIsSeenByTheNextLook) {
    struct Case {
        const char* name;
        bool waitOfNoTime; // else WSAEnumNetworkEvents without a wait
    };
    for (const Case c : {Case{"a wait of no time", true}, Case{"an enumeration", false}}) {
        SocketPair pair = MakeConnectedPair();
        SelectedSocket selected(pair.server, FD_READ | FD_CLOSE);
        SendAll(pair.client, "x");
        AwaitArrival(pair.server);
        if (c.waitOfNoTime) {
            EXPECT_EQ(WaitForSingleObject(selected.event(), 0), static_cast<DWORD>(WAIT_OBJECT_0)) << c.name;
        }
        WSANETWORKEVENTS events{};
        ASSERT_EQ(WSAEnumNetworkEvents(pair.server, selected.event(), &events), 0);
        EXPECT_EQ(events.lNetworkEvents, FD_READ) << c.name;
    }
}

// A thread already waiting on the event takes up an event that another
// thread's recv re-enabled meanwhile.
TEST_F(WinsockTest, AWaiterTakesUpAnEventReenabledWhileItWaits) {
    SocketPair pair = MakeConnectedPair();
    SelectedSocket selected(pair.server, FD_READ | FD_CLOSE);
    SendAll(pair.client, "a");
    ASSERT_EQ(selected.Wait().lNetworkEvents, FD_READ);

    // FD_READ stays off until a recv: the waiter starts without it.
    auto waited =
        std::async(std::launch::async, [&] { return WaitForSingleObject(selected.event(), 10000); });
    Sleep(100);
    char byte;
    ASSERT_EQ(recv(pair.server, &byte, 1, 0), 1);
    SendAll(pair.client, "b");
    EXPECT_EQ(waited.get(), static_cast<DWORD>(WAIT_OBJECT_0));
    WSANETWORKEVENTS events{};
    ASSERT_EQ(WSAEnumNetworkEvents(pair.server, selected.event(), &events), 0);
    EXPECT_EQ(events.lNetworkEvents, FD_READ);
}

// A named event may be waited on by another process, which cannot look at
// the socket: its readiness is recorded as it comes.
TEST_F(WinsockTest, ASocketSelectedWithANamedEventSignalsIt) {
    SocketPair pair = MakeConnectedPair();
    const HANDLE named = CreateEventA(nullptr, TRUE, FALSE, "WinsockTestSelection");
    ASSERT_NE(named, nullptr);
    SelectedSocket selected(pair.server, FD_READ | FD_CLOSE, named);
    SendAll(pair.client, "n");
    EXPECT_EQ(selected.Wait().lNetworkEvents, FD_READ);
    ASSERT_EQ(shutdown(pair.client, SD_SEND), 0);
    char byte;
    ASSERT_EQ(recv(pair.server, &byte, 1, 0), 1);
    EXPECT_EQ(selected.WaitFor(FD_CLOSE).lNetworkEvents & FD_CLOSE, FD_CLOSE);
}
