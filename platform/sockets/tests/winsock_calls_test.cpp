/*
 * Exercises the Winsock calls end to end over loopback connections: startup, the protocol
 * catalogue, data transfer, options, time-outs, polling, conditional accept and error codes. Most
 * tests make a connected pair, act on one end and check what the other end sees. Failures are
 * checked in two steps, first the return value and then WSAGetLastError, which has to be read on
 * the thread that made the call and before its next socket call. Tests that interrupt a blocking
 * recv run it on a second thread, wait until that thread is blocked, and only then close the
 * socket or terminate the thread.
 */
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_sockets.h"

#include <platform/kernel.h>

#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace vxtest;

// Uses plain TEST instead of the WinsockTest fixture, because the first checks need a state in
// which no WSAStartup is in force.
TEST(WinsockStartup, CallsNeedStartupAndVersionsAreNegotiated) {
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    WSADATA data;
    // The low byte is the major version and the high byte the minor one. So 0x0001 asks for 1.0
    // and is refused, 0x0101 is granted as 1.1, and 0x0303 is lowered to the highest version on
    // offer, 2.2.
    EXPECT_EQ(WSAStartup(0x0001, &data), WSAVERNOTSUPPORTED);
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
    EXPECT_EQ(data.wHighVersion, 0x0202);
    ASSERT_EQ(WSAStartup(0x0303, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
    ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    EXPECT_NE(s.get(), INVALID_SOCKET);
    // One cleanup for each successful startup; the refused 1.0 request does not count.
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(WinsockTest, ProtocolCatalogueIsSizedThenReadAndMakesSockets) {
    DWORD size = 0;
    // With no buffer and a size of 0 the call fails, but it stores the needed byte count in size,
    // which the second call then uses.
    EXPECT_EQ(WSAEnumProtocolsA(nullptr, nullptr, &size), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOBUFS);
    ASSERT_EQ(size, 2 * sizeof(WSAPROTOCOL_INFOA));

    std::vector<WSAPROTOCOL_INFOA> entries(2);
    ASSERT_EQ(WSAEnumProtocolsA(nullptr, entries.data(), &size), 2);
    EXPECT_EQ(entries[0].iProtocol, IPPROTO_TCP);
    EXPECT_EQ(entries[0].iSocketType, SOCK_STREAM);
    EXPECT_EQ(entries[0].iAddressFamily, AF_INET);
    EXPECT_EQ(entries[1].iProtocol, IPPROTO_UDP);

    // The protocol filter is a list ended by 0.
    int onlyUdp[] = {IPPROTO_UDP, 0};
    WSAPROTOCOL_INFOA udp;
    DWORD udpSize = sizeof udp;
    ASSERT_EQ(WSAEnumProtocolsA(onlyUdp, &udp, &udpSize), 1);
    EXPECT_EQ(udp.iSocketType, SOCK_DGRAM);

    // A socket from a catalogue entry reports that entry back.
    ScopedSocket s(WSASocketA(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &entries[0], 0,
                              WSA_FLAG_OVERLAPPED));
    ASSERT_NE(s.get(), INVALID_SOCKET);
    WSAPROTOCOL_INFOA info;
    int length = sizeof info;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_PROTOCOL_INFO, reinterpret_cast<char*>(&info), &length), 0);
    EXPECT_EQ(info.iProtocol, IPPROTO_TCP);
    EXPECT_EQ(info.dwCatalogEntryId, entries[0].dwCatalogEntryId);
}

TEST_F(WinsockTest, DataFlowsAndAddressesMatch) {
    SocketPair pair = MakeConnectedPair();
    SendAll(pair.client, "hello");

    // MSG_PEEK copies the bytes without taking them from the queue, so the RecvExactly below still
    // gets the same five.
    char peeked[5];
    ASSERT_EQ(recv(pair.server, peeked, 5, MSG_PEEK), 5);
    EXPECT_EQ(std::string(peeked, 5), "hello");
    EXPECT_EQ(RecvExactly(pair.server, 5), "hello");

    sockaddr_in clientLocal{}, serverPeer{};
    int length = sizeof clientLocal;
    ASSERT_EQ(getsockname(pair.client, reinterpret_cast<sockaddr*>(&clientLocal), &length), 0);
    length = sizeof serverPeer;
    ASSERT_EQ(getpeername(pair.server, reinterpret_cast<sockaddr*>(&serverPeer), &length), 0);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(serverPeer.sin_family, AF_INET);
    EXPECT_EQ(serverPeer.sin_port, clientLocal.sin_port);
    EXPECT_EQ(serverPeer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    // The peer's FIN reads as 0 bytes.
    ASSERT_EQ(shutdown(pair.client, SD_SEND), 0);
    char byte;
    EXPECT_EQ(recv(pair.server, &byte, 1, 0), 0);
}

// Runs a table of failing calls and compares each one's last error. The cases share sockets and
// some change them: one shuts down pair.client, others make quiet.server and listener
// non-blocking. A new case has to allow for what the earlier ones left behind.
TEST_F(WinsockTest, FailuresReportWinsockErrors) {
    struct Case {
        const char* what;
        std::function<int()> call; // returns SOCKET_ERROR (or INVALID_SOCKET as int) on failure
        int error;
    };
    USHORT busyPort = 0;
    ScopedSocket listener = MakeListener(busyPort);
    // The probe listener is closed at the end of its block, which leaves a port number that nobody
    // listens on.
    USHORT freePort = 0;
    { ScopedSocket probe = MakeListener(freePort); }
    SocketPair pair = MakeConnectedPair();
    SocketPair quiet = MakeConnectedPair();
    ScopedSocket fresh(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    // Only the number is kept after the close. Since handle values are not reused, the sockets
    // opened by later cases cannot make it valid again.
    const SOCKET stale = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    closesocket(stale);
    char buffer[8];

    const std::vector<Case> cases = {
        {"connect to a closed port",
         [&] {
             ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
             const sockaddr_in to = Loopback(freePort);
             return connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
         },
         WSAECONNREFUSED},
        {"bind to a port in use",
         [&] {
             ScopedSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
             const sockaddr_in at = Loopback(busyPort);
             return bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at);
         },
         WSAEADDRINUSE},
        {"listen unbound", [&] { return listen(fresh, 5); }, WSAEINVAL},
        {"recv on a closed handle", [&] { return recv(stale, buffer, 1, 0); }, WSAENOTSOCK},
        {"unknown option",
         [&] {
             int v = 1;
             return setsockopt(fresh, SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&v), sizeof v);
         },
         WSAENOPROTOOPT},
        {"IPv6 family", [&] { return static_cast<int>(socket(23, SOCK_STREAM, 0)); }, WSAEAFNOSUPPORT},
        {"address too short",
         [&] {
             const sockaddr_in at = Loopback(0);
             // 8 is less than the 16 bytes of a sockaddr_in, so the call fails on the length
             // although the address itself is complete.
             return bind(fresh, reinterpret_cast<const sockaddr*>(&at), 8);
         },
         WSAEFAULT},
        {"send after own shutdown",
         [&] {
             shutdown(pair.client, SD_SEND);
             return send(pair.client, "x", 1, 0);
         },
         WSAESHUTDOWN},
        {"non-blocking recv with nothing waiting",
         [&] {
             SetNonBlocking(quiet.server);
             return recv(quiet.server, buffer, 1, 0);
         },
         WSAEWOULDBLOCK},
        {"non-blocking accept with nobody waiting",
         [&] {
             SetNonBlocking(listener);
             return static_cast<int>(accept(listener, nullptr, nullptr));
         },
         WSAEWOULDBLOCK},
    };
    for (const auto& c : cases) {
        // Clears the last error so that a code left by the previous case cannot pass for this
        // one's.
        WSASetLastError(0);
        // The cases that return a socket fit this check too: INVALID_SOCKET has all bits set,
        // which as an int is -1, the value of SOCKET_ERROR.
        EXPECT_EQ(c.call(), SOCKET_ERROR) << c.what;
        EXPECT_EQ(WSAGetLastError(), c.error) << c.what;
    }
}

TEST_F(WinsockTest, ReceiveTimeOutFailsTheRecv) {
    SocketPair pair = MakeConnectedPair();
    const DWORD timeout = 100;
    // Winsock takes this time-out as a DWORD of milliseconds, hence the length of 4, and not as a
    // timeval.
    ASSERT_EQ(setsockopt(pair.server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), 4),
              0);
    DWORD read = 0;
    int length = sizeof read;
    ASSERT_EQ(getsockopt(pair.server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&read), &length), 0);
    EXPECT_EQ(read, timeout);

    char byte;
    // The client never sends and stays open, so only the time-out can end this recv.
    EXPECT_EQ(recv(pair.server, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
}

TEST_F(WinsockTest, SendTimeOutReportsWhatWasSentThenFails) {
    SocketPair pair = MakeConnectedPair();
    // Small buffers on both ends keep the amount the connection can absorb far below the 8 MiB
    // sent later.
    const int small = 4096;
    setsockopt(pair.client, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small), sizeof small);
    setsockopt(pair.server, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
    const DWORD timeout = 200;
    ASSERT_EQ(setsockopt(pair.client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), 4),
              0);

    // The reader never reads: a blocking send stops at the time-out.
    const std::string big(8 << 20, 'x');
    // The time-out passes after part of the data was queued, so the call returns that count
    // instead of an error. The next send finds the buffers still full, can queue nothing, and
    // therefore fails with WSAETIMEDOUT.
    const int sent = send(pair.client, big.data(), static_cast<int>(big.size()), 0);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<int>(big.size()));
    EXPECT_EQ(send(pair.client, big.data(), static_cast<int>(big.size()), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
}

TEST_F(WinsockTest, OptionsKeepTheirValues) {
    SocketPair pair = MakeConnectedPair();
    USHORT port = 0;
    ScopedSocket listener = MakeListener(port);
    ScopedSocket udp(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));

    // value starts at -1, so a call that stores nothing does not look like an option that is off.
    // The option's number is added to the failure message.
    auto getInt = [](SOCKET s, int level, int name) {
        int value = -1;
        int length = sizeof value;
        EXPECT_EQ(getsockopt(s, level, name, reinterpret_cast<char*>(&value), &length), 0) << name;
        return value;
    };
    auto setInt = [](SOCKET s, int level, int name, int value) {
        EXPECT_EQ(setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value), 0) << name;
    };

    setInt(pair.client, SOL_SOCKET, SO_RCVBUF, 65536);
    // The size has to read back exactly as set, whereas Linux itself reports double the value
    // given to it.
    EXPECT_EQ(getInt(pair.client, SOL_SOCKET, SO_RCVBUF), 65536);
    setInt(pair.client, SOL_SOCKET, SO_SNDBUF, 65536);
    EXPECT_EQ(getInt(pair.client, SOL_SOCKET, SO_SNDBUF), 65536);
    setInt(pair.client, IPPROTO_TCP, TCP_NODELAY, 1);
    // On/off options are compared with 0 because any nonzero value means on.
    EXPECT_NE(getInt(pair.client, IPPROTO_TCP, TCP_NODELAY), 0);
    setInt(pair.client, SOL_SOCKET, SO_DONTROUTE, 1);
    EXPECT_NE(getInt(pair.client, SOL_SOCKET, SO_DONTROUTE), 0);
    EXPECT_EQ(getInt(pair.client, SOL_SOCKET, SO_REUSEADDR), 0);
    setInt(pair.client, SOL_SOCKET, SO_REUSEADDR, 1);
    EXPECT_EQ(getInt(pair.client, SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_EQ(getInt(pair.client, SOL_SOCKET, SO_ERROR), 0);
    EXPECT_EQ(getInt(pair.client, SOL_SOCKET, SO_TYPE), SOCK_STREAM);
    EXPECT_EQ(getInt(udp, SOL_SOCKET, SO_TYPE), SOCK_DGRAM);
    EXPECT_NE(getInt(listener, SOL_SOCKET, SO_ACCEPTCONN), 0);
    EXPECT_EQ(getInt(pair.client, SOL_SOCKET, SO_ACCEPTCONN), 0);

    const linger set{1, 7};
    ASSERT_EQ(setsockopt(pair.client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&set), sizeof set),
              0);
    linger got{};
    int length = sizeof got;
    ASSERT_EQ(getsockopt(pair.client, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&got), &length), 0);
    // Winsock's linger is two 16-bit fields, 4 bytes in all; the native structure of two ints
    // would give 8.
    EXPECT_EQ(length, 4);
    EXPECT_EQ(got.l_onoff, 1);
    EXPECT_EQ(got.l_linger, 7);

    WSAPROTOCOL_INFOA info;
    length = sizeof info;
    ASSERT_EQ(getsockopt(udp, SOL_SOCKET, SO_PROTOCOL_INFO, reinterpret_cast<char*>(&info), &length), 0);
    EXPECT_EQ(info.iProtocol, IPPROTO_UDP);
}

TEST_F(WinsockTest, LingerZeroCloseResetsThePeer) {
    SocketPair pair = MakeConnectedPair();
    // Linger on with zero seconds makes the close drop the connection with a reset instead of a
    // FIN. The peer's recv then fails, where after a normal close it would return 0. The option
    // has to be set before Reset closes the socket.
    const linger abortive{1, 0};
    ASSERT_EQ(setsockopt(pair.client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
                         sizeof abortive),
              0);
    pair.client.Reset();
    char byte;
    EXPECT_EQ(recv(pair.server, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(WinsockTest, FionreadCountsWaitingBytes) {
    SocketPair pair = MakeConnectedPair();
    SendAll(pair.client, "0123456789");
    // Wait until everything arrived.
    WSAPOLLFD entry{pair.server, POLLIN, 0};
    ASSERT_EQ(WSAPoll(&entry, 1, 5000), 1);
    ULONG waiting = 0;
    // The poll above returns as soon as the first bytes are there, so this repeats until all ten
    // have arrived. It also stops when ioctlsocket fails, which leaves the failure to the
    // assertion below.
    Eventually([&] { return ioctlsocket(pair.server, FIONREAD, &waiting) != 0 || waiting >= 10; });
    ASSERT_EQ(ioctlsocket(pair.server, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 10u);
    DWORD returned = 0;
    ULONG viaIoctl = 0;
    ASSERT_EQ(
        WSAIoctl(pair.server, FIONREAD, nullptr, 0, &viaIoctl, sizeof viaIoctl, &returned, nullptr, nullptr),
        0);
    EXPECT_EQ(viaIoctl, 10u);
}

TEST_F(WinsockTest, CloseWakesABlockedRecvOfAnotherThread) {
    SocketPair pair = MakeConnectedPair();
    // Takes the handle out of the pair, so that the closesocket below is its only close and the
    // pair's destructor does not close it a second time.
    const SOCKET server = pair.server.release();
    int result = 0, error = 0;
    std::promise<DWORD> readerId;
    std::thread reader([&] {
        readerId.set_value(GetCurrentThreadId());
        char byte;
        result = recv(server, &byte, 1, 0);
        // The last error belongs to the thread, so the reader has to fetch its own.
        error = WSAGetLastError();
    });
    // Closing before the reader is inside recv would test a call on a stale handle, which fails
    // with WSAENOTSOCK instead of WSAEINTR.
    EXPECT_TRUE(WaitUntilBlocked(readerId.get_future().get()));
    closesocket(server);
    reader.join();
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(error, WSAEINTR);
}

namespace {

// Carries the socket into RecvThread and the outcome back through its single pointer parameter.
// The thread writes to it until it ends, so the object has to outlive the thread.
struct BlockedRecv {
    SOCKET s;
    int result = 0;
    int error = 0;
};

DWORD WINAPI RecvThread(LPVOID parameter) {
    auto* call = static_cast<BlockedRecv*>(parameter);
    char byte;
    call->result = recv(call->s, &byte, 1, 0);
    call->error = WSAGetLastError();
    return 0;
}

} // namespace

TEST_F(WinsockTest, TerminatedThreadLeavesItsBlockingCall) {
    SocketPair pair = MakeConnectedPair();
    BlockedRecv call{pair.server};
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, RecvThread, &call, 0, &threadId);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(WaitUntilBlocked(threadId));
    ASSERT_TRUE(TerminateThread(thread, 9));
    // call lives on this stack frame and is filled by the other thread, so it may be read only
    // after the thread has ended.
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
    // RecvThread stores these after recv returns. Their values show that termination makes the
    // blocking call return with WSAEINTR and that the thread still runs on far enough to record
    // it.
    EXPECT_EQ(call.result, SOCKET_ERROR);
    EXPECT_EQ(call.error, WSAEINTR);
    // The connection itself is untouched.
    SendAll(pair.client, "z");
    EXPECT_EQ(RecvExactly(pair.server, 1), "z");
}

namespace {

// Links a test with its accept condition: the callback fills in caller and data, and the test sets
// verdict beforehand to choose the answer.
struct ConditionRecord {
    sockaddr_in caller{};
    DWORD_PTR data = 0;
    int verdict = CF_ACCEPT;
};

int CALLBACK RecordingCondition(LPWSABUF lpCallerId, LPWSABUF, LPQOS, LPQOS, LPWSABUF, LPWSABUF, GROUP*,
                                DWORD_PTR dwCallbackData) {
    auto* record = reinterpret_cast<ConditionRecord*>(dwCallbackData);
    record->data = dwCallbackData;
    // The length check keeps the copy inside the caller's buffer. If the address is missing or too
    // short, caller keeps its earlier content, all zeros on first use, and the port comparison in
    // the test fails.
    if (lpCallerId && lpCallerId->len >= sizeof(sockaddr_in))
        std::memcpy(&record->caller, lpCallerId->buf, sizeof record->caller);
    return record->verdict;
}

} // namespace

TEST_F(WinsockTest, AcceptConditionSeesTheCallerAndMayRefuseIt) {
    USHORT port = 0;
    ScopedSocket listener = MakeListener(port);

    ConditionRecord record;
    // The connect completes while the connection waits in the listener's queue, so one thread can
    // connect first and accept afterwards.
    ScopedSocket admitted_client = ConnectLoopback(port);
    sockaddr_in from{};
    int fromLength = sizeof from;
    ScopedSocket admitted(WSAAccept(listener, reinterpret_cast<sockaddr*>(&from), &fromLength,
                                    RecordingCondition, reinterpret_cast<DWORD_PTR>(&record)));
    ASSERT_NE(admitted.get(), INVALID_SOCKET);
    sockaddr_in clientLocal{};
    int length = sizeof clientLocal;
    getsockname(admitted_client, reinterpret_cast<sockaddr*>(&clientLocal), &length);
    // The callback value is the record's own address, which shows that it arrives unchanged.
    EXPECT_EQ(record.data, reinterpret_cast<DWORD_PTR>(&record));
    EXPECT_EQ(record.caller.sin_port, clientLocal.sin_port);
    EXPECT_EQ(record.caller.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(from.sin_port, clientLocal.sin_port);

    record.verdict = CF_REJECT;
    // This connect succeeds as well, because the condition runs only at WSAAccept. The client
    // therefore learns of the refusal from its next recv.
    ScopedSocket refused_client = ConnectLoopback(port);
    EXPECT_EQ(WSAAccept(listener, nullptr, nullptr, RecordingCondition, reinterpret_cast<DWORD_PTR>(&record)),
              INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    // The refused caller sees a reset.
    char byte;
    EXPECT_EQ(recv(refused_client, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(WinsockTest, PollReportsReadinessWithoutConsumingAnything) {
    SocketPair pair = MakeConnectedPair();
    WSAPOLLFD entries[2] = {{pair.server, POLLIN, 0}, {pair.client, POLLOUT, 0}};
    // The result counts the entries with events. Nothing was sent yet, so only the client's
    // writability counts and the answer is 1 of 2.
    ASSERT_EQ(WSAPoll(entries, 2, 5000), 1);
    EXPECT_EQ(entries[0].revents, 0);
    EXPECT_EQ(entries[1].revents, POLLWRNORM);

    // A count of 1 limits the poll to the server's entry, and a time-out of 0 makes it a look
    // without waiting.
    EXPECT_EQ(WSAPoll(entries, 1, 0), 0);
    SendAll(pair.client, "a");
    ASSERT_EQ(WSAPoll(entries, 1, 5000), 1);
    // In Winsock POLLIN stands for POLLRDNORM and POLLRDBAND together; ordinary data sets only the
    // first.
    EXPECT_EQ(entries[0].revents, POLLRDNORM);
    EXPECT_EQ(RecvExactly(pair.server, 1), "a");

    // A handle far above those given out, which start at 0x100 and rise by 4. It does not fail the
    // call: its entry is marked POLLNVAL and counts as one result.
    WSAPOLLFD unknown{0x7FFFFFF0, POLLIN, 0};
    EXPECT_EQ(WSAPoll(&unknown, 1, 0), 1);
    EXPECT_EQ(unknown.revents, POLLNVAL);
}
