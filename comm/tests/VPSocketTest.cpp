/*
 * Exercises VPSocket over real loopback TCP connections: states and refused calls, accepting,
 * coalesced writes, timeouts, event selection, shutdown and options. ConnectPair gives a VPSocket
 * at both ends, while ConnectToPeer sets one against a raw socket, so a test can see what really
 * leaves the object and can close, stall or reset the far side at will. Out parameters are often
 * preset to odd values, which shows whether a call wrote them. Where order matters, the tests wait
 * for a network event or a blocked thread before the next step.
 */
#include "comm/tests/SocketTestSupport.h"

#include "comm/CommErrors.h"
#include "comm/VPSocketStartup.h"
#include "tests/support/vxtest.h"

#include <platform/kernel.h>

#include <future>
#include <string>
#include <thread>

using namespace commtest;
using vxtest::NothingArrives;
using vxtest::RecvExactly;
using vxtest::ScopedSocket;

namespace {

// Repeats the 23 letters a to w, so index 22 gives 'w' and index 23 gives 'a' again. As 23 divides
// none of the usual block sizes (1460 = 63 * 23 + 11), a lost, doubled or swapped block shifts the
// letters and shows up in a comparison.
std::string Pattern(size_t count) {
    std::string data(count, '\0');
    for (size_t i = 0; i < count; ++i)
        data[i] = static_cast<char>('a' + i % 23);
    return data;
}

// Waits for a network event of the socket (which the selection makes
// non-blocking).
void WaitForEvent(VPSocket* pSocket, LONG lEvent) {
    // The selection stays in force after the helper returns, so the socket remains non-blocking
    // for the rest of the test.
    ASSERT_EQ(pSocket->EventSelect(lEvent), S_OK);
    LONG lEvents = 0;
    ASSERT_EQ(pSocket->WaitForEvents(&lEvents, 20000), S_OK);
    EXPECT_TRUE(lEvents & lEvent) << lEvents;
}

// Fixed buffers, so that a megabyte or two fills them. (Much smaller ones
// make Linux fall back on zero-window probes, which take seconds.)
void ShrinkBuffers(VPSocket* pSocket, SOCKET hPeer) {
    // Together 81920 bytes are asked for, about a thirteenth of the smallest payload sent through
    // them (1 << 20 = 1048576). Even if the system grants a multiple, such a send cannot finish
    // until the peer reads.
    const int nSend = 16384;
    const int nReceive = 65536;
    EXPECT_EQ(pSocket->SetSockOpt(SO_SNDBUF, &nSend, sizeof nSend), S_OK);
    setsockopt(hPeer, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&nReceive), sizeof nReceive);
}

} // namespace

TEST(VPSocketStartupTest, SecondStartDoesNothingAgain) {
    // The first start brings up the notification window; later starts only
    // count, whatever they ask for.
    EXPECT_TRUE(VPSocketStartup(2, 2, TRUE));
    EXPECT_TRUE(VPSocketStartup(2, 2, FALSE));
    EXPECT_TRUE(VPSocketStartup(2, 2, TRUE));
    const SOCKET hSocket = CreateSocket(IPPROTO_TCP, 0);
    EXPECT_NE(hSocket, INVALID_SOCKET);
    closesocket(hSocket);
    // A protocol number that the system does not know must give INVALID_SOCKET, not a handle.
    EXPECT_EQ(CreateSocket(99, 0), INVALID_SOCKET);
}

TEST_F(CommSocketTest, FactoryMakesOnlyTcpSockets) {
    // The pointer starts as a non-null dummy, so the check after the refused call proves that the
    // factory clears it on failure.
    VPSocket* pSocket = reinterpret_cast<VPSocket*>(1);
    EXPECT_EQ(VPSocketFactory::CreateSocket(1, &pSocket), E_INVALIDARG);
    EXPECT_EQ(pSocket, nullptr);
    ASSERT_EQ(VPSocketFactory::CreateSocket(0, &pSocket), S_OK);
    EXPECT_EQ(pSocket->GetType(), 0);
    EXPECT_EQ(pSocket->GetState(), SS_NONE);
    // Starts at -1 so that the 0 must have been written by the call: a new socket has no events
    // selected.
    LONG lMask = -1;
    pSocket->GetEventMask(&lMask);
    EXPECT_EQ(lMask, 0);

    // A socket is a sequential stream.
    ISequentialStream* pStream = nullptr;
    ASSERT_EQ(pSocket->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&pStream)), S_OK);
    // The count left after this Release is the factory's own reference, so QueryInterface added
    // exactly one and the socket is still alive for DestroySocket.
    EXPECT_EQ(pStream->Release(), 1u);
    EXPECT_EQ(VPSocketFactory::DestroySocket(pSocket), S_OK);
    EXPECT_EQ(VPSocketFactory::DestroySocket(nullptr), S_OK);
}

// Walks one socket through its early states: without a handle nearly everything is refused, and
// after Create a second Create is refused, as is Listen, because the socket has not been bound.
TEST_F(CommSocketTest, CallsInTheWrongStateAreRefused) {
    SocketPtr socket = NewSocket();
    SocketPtr other = NewSocket();
    LONG lEvents;
    EXPECT_EQ(socket->Listen(5), VP_E_WRONGSTATE);
    EXPECT_EQ(socket->Accept(other.get(), nullptr, 0), VP_E_WRONGSTATE);
    EXPECT_EQ(socket->EventSelect(FD_READ), VP_E_WRONGSTATE);
    EXPECT_EQ(socket->SetLinger(0), VP_E_WRONGSTATE);
    EXPECT_EQ(socket->SetBuffersSize(4096), VP_E_WRONGSTATE);
    EXPECT_EQ(socket->WaitForEvents(&lEvents, 0), VP_E_WRONGSTATE);
    ASSERT_EQ(socket->Create(), S_OK);
    EXPECT_EQ(socket->GetState(), SS_CREATED);
    EXPECT_EQ(socket->Create(), VP_E_WRONGSTATE);
    EXPECT_EQ(socket->Listen(5), VP_E_WRONGSTATE);

    // A connected socket refuses Bind and Connect because of its state, whereas the Attach and
    // Detach calls here fail on their arguments. The accepted end is connected rather than
    // listening, so it cannot accept.
    ConnectedSockets pair = ConnectPair();
    EXPECT_EQ(pair.client->Bind(LoopbackAddress(0)), VP_E_WRONGSTATE);
    EXPECT_EQ(pair.client->Connect(LoopbackAddress(1), nullptr, 0), VP_E_WRONGSTATE);
    EXPECT_EQ(pair.client->Attach(INVALID_SOCKET), E_INVALIDARG);
    EXPECT_EQ(pair.client->Detach(nullptr), E_INVALIDARG);
    EXPECT_EQ(pair.accepted->Accept(other.get(), nullptr, 0), VP_E_WRONGSTATE);
}

TEST_F(CommSocketTest, AttachTakesTcpHandlesOnly) {
    SocketPtr socket = NewSocket();
    const SOCKET hUdp = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_EQ(socket->Attach(hUdp), E_INVALIDARG);
    // A refused handle must not leave the object looking open.
    EXPECT_FALSE(socket->IsOpen());
}

TEST_F(CommSocketTest, AcceptedSocketKnowsBothEndsAndLongTimeOuts) {
    ConnectedSockets pair = ConnectPair();
    EXPECT_EQ(pair.client->GetState(), SS_CONNECTED);
    EXPECT_EQ(pair.accepted->GetState(), SS_CONNECTED);

    SOCKET hClient;
    // Detach hands the handle to the test and puts the object back to SS_NONE, so the test has to
    // close the handle itself at the end.
    pair.client->Detach(&hClient);
    EXPECT_EQ(pair.client->GetState(), SS_NONE);
    sockaddr_in clientLocal{};
    int nLength = sizeof clientLocal;
    ASSERT_EQ(getsockname(hClient, reinterpret_cast<sockaddr*>(&clientLocal), &nLength), 0);
    // The client's port is chosen by the system, so it is read from the handle and compared with
    // what the accepted end recorded. GetPort answers in host byte order, GetAddress in network
    // byte order.
    EXPECT_EQ(pair.accepted->RemoteAddress().GetPort(), ntohs(clientLocal.sin_port));
    EXPECT_EQ(pair.accepted->RemoteAddress().GetAddress(), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(pair.accepted->LocalAddress().GetAddress(), htonl(INADDR_LOOPBACK));

    DWORD dwTimeout = 0;
    int nSize = sizeof dwTimeout;
    ASSERT_EQ(pair.accepted->GetSockOpt(SO_RCVTIMEO, &dwTimeout, &nSize), S_OK);
    // 180000 ms is three minutes, and it must be set for both directions on the accepted socket.
    EXPECT_EQ(dwTimeout, 180000u);
    ASSERT_EQ(pair.accepted->GetSockOpt(SO_SNDTIMEO, &dwTimeout, &nSize), S_OK);
    EXPECT_EQ(dwTimeout, 180000u);
    closesocket(hClient);
}

TEST_F(CommSocketTest, AcceptWithNobodyWaitingIsNoConnection) {
    USHORT nPort = 0;
    SocketPtr listener = NewListener(nPort);
    ASSERT_EQ(listener->SetNonBlocking(TRUE), S_OK);
    SocketPtr client = NewSocket();

    // With the listener non-blocking and no caller queued, Accept returns at once. The would-block
    // error must come back as a failing HRESULT, and the client object must stay unopened, since
    // the second Accept below uses it again.
    const HRESULT hr = listener->Accept(client.get(), nullptr, 0);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(hr, HRESULT_FROM_WSA(WSAEWOULDBLOCK));
    EXPECT_TRUE(listener->IsAcceptPending());
    EXPECT_FALSE(client->IsOpen());

    // From the pending state the next caller is taken.
    ScopedSocket caller = vxtest::ConnectLoopback(nPort);
    // Accept is tried again only after the event has reported the caller; otherwise it could run
    // too early and find nobody once more.
    WaitForEvent(listener.get(), FD_ACCEPT);
    EXPECT_EQ(listener->Accept(client.get(), nullptr, 0), S_OK);
    EXPECT_TRUE(client->IsConnected());
}

namespace {

// An accept condition callback in the form WSAAccept expects. It turns down the caller without
// looking at who it is.
int CALLBACK RefuseEveryone(LPWSABUF, LPWSABUF, LPQOS, LPQOS, LPWSABUF, LPWSABUF, GROUP*, DWORD_PTR) {
    return CF_REJECT;
}

} // namespace

TEST_F(CommSocketTest, RefusedCallerGetsAReset) {
    USHORT nPort = 0;
    SocketPtr listener = NewListener(nPort);
    // The connection is completed from the listener's backlog, so the caller is already connected
    // before Accept runs the callback. That is why the refusal reaches it as a reset on recv and
    // not as a failed connect.
    ScopedSocket caller = vxtest::ConnectLoopback(nPort);
    SocketPtr client = NewSocket();
    EXPECT_EQ(listener->Accept(client.get(), RefuseEveryone, 0), HRESULT_FROM_WSA(WSAECONNREFUSED));
    EXPECT_FALSE(client->IsOpen());
    char cByte;
    EXPECT_EQ(recv(caller, &cByte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(CommSocketTest, WriteWithoutDataDoesNothing) {
    SocketWithPeer pair = ConnectToPeer();
    // The preset 77 must survive both calls: neither a null buffer with a length nor a buffer with
    // length 0 touches the count or sends anything.
    ULONG cbWritten = 77;
    EXPECT_EQ(pair.socket->Write(nullptr, 10, &cbWritten), S_OK);
    EXPECT_EQ(pair.socket->Write("x", 0, &cbWritten), S_OK);
    EXPECT_EQ(cbWritten, 77u);
    EXPECT_TRUE(NothingArrives(pair.peer));
}

TEST_F(CommSocketTest, CoalescedWritesLeaveInPiecesOfAtLeastTheMtu) {
    SocketWithPeer pair = ConnectToPeer();
    ASSERT_EQ(pair.socket->SetCoalescing(TRUE), S_OK);
    const std::string data = Pattern(1460);
    ULONG cbWritten = 0;

    // 1000 + 459 = 1459 bytes stay in the buffer.
    ASSERT_EQ(pair.socket->Write(data.data(), 1000, &cbWritten), S_OK);
    // The count covers bytes taken into the buffer, so it is the full length although nothing has
    // been sent yet.
    EXPECT_EQ(cbWritten, 1000u);
    ASSERT_EQ(pair.socket->Write(data.data() + 1000, 459, &cbWritten), S_OK);
    EXPECT_EQ(cbWritten, 459u);
    EXPECT_TRUE(NothingArrives(pair.peer));

    // One more byte fills it to exactly 1460, which is sent.
    ASSERT_EQ(pair.socket->Write(data.data() + 1459, 1, &cbWritten), S_OK);
    EXPECT_EQ(RecvExactly(pair.peer, 1460), data);
    EXPECT_TRUE(NothingArrives(pair.peer));
    // The send emptied the buffer, so this Commit has nothing to do and must not send anything
    // twice.
    EXPECT_EQ(pair.socket->Commit(), S_OK);
    EXPECT_TRUE(NothingArrives(pair.peer));

    // A write of 5000 bytes goes at once.
    const std::string big = Pattern(5000);
    // 5000 is three times 1460 plus 620. The remaining 620 bytes are not held back: once the
    // threshold is reached, everything goes.
    ASSERT_EQ(pair.socket->Write(big.data(), 5000, &cbWritten), S_OK);
    EXPECT_EQ(cbWritten, 5000u);
    EXPECT_EQ(RecvExactly(pair.peer, 5000), big);

    // Commit sends what is left; switching coalescing off sends it too.
    ASSERT_EQ(pair.socket->Write("tail", 4, &cbWritten), S_OK);
    EXPECT_TRUE(NothingArrives(pair.peer));
    EXPECT_EQ(pair.socket->Commit(), S_OK);
    EXPECT_EQ(RecvExactly(pair.peer, 4), "tail");
    ASSERT_EQ(pair.socket->Write("more", 4, &cbWritten), S_OK);
    // Bytes still held must go out here, since no later write would be sure to push them along.
    EXPECT_EQ(pair.socket->SetCoalescing(FALSE), S_OK);
    EXPECT_EQ(RecvExactly(pair.peer, 4), "more");
    EXPECT_EQ(pair.socket->Commit(), S_OK);
    EXPECT_TRUE(NothingArrives(pair.peer));
}

TEST_F(CommSocketTest, FailedWriteNeverReportsSuccess) {
    SocketWithPeer pair = ConnectToPeer();
    ASSERT_EQ(pair.socket->SetCoalescing(TRUE), S_OK);
    // Linger switched on with time 0 makes the close below send a reset instead of an orderly end,
    // so the connection is dead for writing too.
    const linger abortive{1, 0};
    setsockopt(pair.peer, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
    pair.peer.Reset();
    ASSERT_TRUE(pair.socket->IsPeerClosedOrReadable());

    // 3000 bytes are above the 1460 threshold, so the write has to go to the network and cannot
    // succeed by merely being buffered.
    const std::string data = Pattern(3000);
    ULONG cbWritten = 55;
    // Clears the thread's error code so that no older error can account for the failure below. An
    // HRESULT made from code 0 would be S_OK, which is just what must not come back.
    SetLastError(0);
    const HRESULT hr = pair.socket->Write(data.data(), 3000, &cbWritten);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(cbWritten, 55u);
}

TEST_F(CommSocketTest, SendWaitsThroughAFullBufferForASlowReader) {
    SocketWithPeer pair = ConnectToPeer();
    ShrinkBuffers(pair.socket.get(), pair.peer);
    ASSERT_EQ(pair.socket->SetNonBlocking(TRUE), S_OK);
    const std::string data = Pattern(2 << 20);

    std::string received;
    // Takes at most 16384 bytes after each pause, so the 2097152 bytes need at least 128 rounds
    // and the sender meets a full buffer again and again.
    std::thread reader([&] {
        char buffer[16384];
        while (received.size() < data.size()) {
            Sleep(2);
            const int n = recv(pair.peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, static_cast<size_t>(n));
        }
    });
    // The count goes in as the length to send and comes back as the number of bytes sent.
    DWORD dwCount = static_cast<DWORD>(data.size());
    EXPECT_EQ(pair.socket->Send(data.data(), &dwCount, 0), S_OK);
    EXPECT_EQ(dwCount, data.size());
    reader.join();
    // The received text belongs to the reader thread until the join, so it is compared only
    // afterwards. Comparing inside EXPECT_TRUE keeps two megabytes of text out of a failure
    // message.
    EXPECT_TRUE(received == data);
}

TEST_F(CommSocketTest, SendGivesUpAfterTheSecondTimeOut) {
    SocketWithPeer pair = ConnectToPeer();
    ShrinkBuffers(pair.socket.get(), pair.peer);
    ASSERT_EQ(pair.socket->SetNonBlocking(TRUE), S_OK);
    // Each wait for room is cut to 200 ms, so the two waits take about 400 ms.
    pair.socket->SetSendWait(200);
    const std::string data = Pattern(8 << 20);
    // The peer never reads: two waits run out.
    DWORD dwCount = static_cast<DWORD>(data.size());
    EXPECT_EQ(pair.socket->Send(data.data(), &dwCount, 0), VP_E_TIMEOUT);
    // On a timeout the count still tells how much went out: some bytes fitted into the buffers,
    // but not all 8388608.
    EXPECT_GT(dwCount, 0u);
    EXPECT_LT(dwCount, data.size());
}

TEST_F(CommSocketTest, WaitingToWriteLeavesTheNetworkEventsToTheirReader) {
    SocketWithPeer pair = ConnectToPeer();
    ShrinkBuffers(pair.socket.get(), pair.peer);
    ASSERT_EQ(pair.socket->SetNonBlocking(TRUE), S_OK);
    ASSERT_EQ(pair.socket->EventSelect(FD_READ | FD_CLOSE), S_OK);
    HANDLE hEvent = nullptr;
    ASSERT_EQ(pair.socket->GetEventHandle(&hEvent), S_OK);

    // The writer blocks in Send while the peer does not read; meanwhile the
    // peer's bytes must reach the thread that waits for the socket's events.
    const std::string data = Pattern(1 << 20);
    HRESULT hrSend = E_FAIL;
    // Carries the writer's thread id out, so that the main thread can wait until that thread is
    // really blocked before the peer sends.
    std::promise<DWORD> writerId;
    std::thread writer([&] {
        writerId.set_value(GetCurrentThreadId());
        DWORD dwCount = static_cast<DWORD>(data.size());
        hrSend = pair.socket->Send(data.data(), &dwCount, 0);
    });
    EXPECT_TRUE(vxtest::WaitUntilBlocked(writerId.get_future().get()));
    vxtest::SendAll(pair.peer, "ping");
    // The peer has not read anything yet, so Send is still waiting here. The event must be
    // signalled all the same, which fails if the wait for writing replaces the selection or
    // swallows its events.
    ASSERT_EQ(WaitForSingleObject(hEvent, 10000), WAIT_OBJECT_0);
    // Draining the whole payload is what lets Send finish; the join would hang without it.
    EXPECT_EQ(RecvExactly(pair.peer, data.size()).size(), data.size());
    writer.join();
    EXPECT_EQ(hrSend, S_OK);

    LONG lEvents = 0;
    ASSERT_EQ(pair.socket->WaitForEvents(&lEvents, 10000), S_OK);
    // Exactly FD_READ: the event was kept for this reader, and the writer's wait must not add
    // FD_WRITE to it. The mask checked next must also be the one selected at the start.
    EXPECT_EQ(lEvents, FD_READ);
    LONG lMask = 0;
    pair.socket->GetEventMask(&lMask);
    EXPECT_EQ(lMask, FD_READ | FD_CLOSE);
    char buffer[4];
    ULONG cbRead = 0;
    ASSERT_EQ(pair.socket->Read(buffer, 4, &cbRead), S_OK);
    EXPECT_EQ(std::string(buffer, cbRead), "ping");
    // GetEventHandle gave the test a handle of its own to close.
    CloseHandle(hEvent);
}

TEST_F(CommSocketTest, ShutdownWaitsForThePeerOrItsTime) {
    enum class Peer { Silent, ClosesOnEof, AlreadyClosed };
    // One row of the table: how the socket and its peer behave, the time given to Shutdown, and
    // the expected result and open state afterwards.
    struct Case {
        const char* what;
        BOOL bNonBlocking;
        DWORD dwMilliseconds;
        Peer peer;
        HRESULT hr;
        BOOL bStaysOpen;
    };
    // A silent peer gives the timeout code after 300 ms but plain S_OK with time 0, where there is
    // no wait to run out. The non-blocking rows end with the socket closed; the blocking one
    // returns S_OK and leaves it open.
    const Case cases[] = {
        {"peer never closes", TRUE, 300, Peer::Silent, VP_S_SHUTDOWNTIMEOUT, FALSE},
        {"peer closes", TRUE, 10000, Peer::ClosesOnEof, S_OK, FALSE},
        {"no time given", TRUE, 0, Peer::Silent, S_OK, FALSE},
        {"peer gone before", TRUE, 10000, Peer::AlreadyClosed, S_OK, FALSE},
        {"blocking socket", FALSE, 10000, Peer::Silent, S_OK, TRUE},
    };
    for (const auto& c : cases) {
        SocketWithPeer pair = ConnectToPeer();
        ASSERT_EQ(pair.socket->SetNonBlocking(c.bNonBlocking), S_OK);
        if (c.peer == Peer::AlreadyClosed) {
            pair.peer.Reset();
            // Makes sure that the peer's close has arrived before Shutdown is called; otherwise
            // this row could turn into the "peer closes" one.
            WaitForEvent(pair.socket.get(), FD_CLOSE);
        }
        std::thread closer;
        if (c.peer == Peer::ClosesOnEof) {
            closer = std::thread([&] {
                char cByte;
                // Reads until our side's shutdown arrives as end of stream and only then closes,
                // so the peer's close is an answer to Shutdown.
                while (recv(pair.peer, &cByte, 1, 0) > 0) {
                }
                pair.peer.Reset();
            });
        }
        EXPECT_EQ(pair.socket->Shutdown(c.dwMilliseconds, SD_BOTH), c.hr) << c.what;
        EXPECT_EQ(pair.socket->IsOpen(), c.bStaysOpen) << c.what;
        // Only the ClosesOnEof row starts the thread. It uses the peer socket by reference, so it
        // must end before the pair goes out of scope.
        if (closer.joinable())
            closer.join();
        if (c.peer == Peer::Silent) {
            // Our side is shut: the peer reads its end.
            char cByte;
            EXPECT_EQ(recv(pair.peer, &cByte, 1, 0), 0) << c.what;
        }
    }
}

TEST_F(CommSocketTest, ReadSeesThePeersCloseAsZeroBytes) {
    SocketWithPeer pair = ConnectToPeer();
    vxtest::SendAll(pair.peer, "abc");
    pair.peer.Reset();
    char buffer[8];
    ULONG cbRead = 99;
    // The data sent before the close is delivered first, as a short read of 3 bytes into a buffer
    // of 8. The end of the stream then shows as S_OK with a count of 0, so callers have to look at
    // the count and not at the result.
    ASSERT_EQ(pair.socket->Read(buffer, sizeof buffer, &cbRead), S_OK);
    EXPECT_EQ(cbRead, 3u);
    ASSERT_EQ(pair.socket->Read(buffer, sizeof buffer, &cbRead), S_OK);
    EXPECT_EQ(cbRead, 0u);
    EXPECT_TRUE(pair.socket->IsPeerClosedOrReadable());
}

TEST_F(CommSocketTest, DiscardInputEmptiesTheSocket) {
    SocketWithPeer pair = ConnectToPeer();
    vxtest::SendAll(pair.peer, Pattern(5000));
    ASSERT_EQ(pair.socket->SetNonBlocking(TRUE), S_OK);
    WaitForEvent(pair.socket.get(), FD_READ);
    EXPECT_EQ(pair.socket->DiscardInput(), S_OK);
    // The peer is still open, so FALSE here can only mean that no input is left.
    EXPECT_FALSE(pair.socket->IsPeerClosedOrReadable());
}

TEST_F(CommSocketTest, OptionsReachTheSocket) {
    ConnectedSockets pair = ConnectPair();
    // The first size is for receiving and the second for sending; the two values differ so that a
    // mix-up would show.
    ASSERT_EQ(pair.client->SetBuffersSize(32768, 16384), S_OK);
    int nValue = 0;
    int nLength = sizeof nValue;
    ASSERT_EQ(pair.client->GetSockOpt(SO_RCVBUF, &nValue, &nLength), S_OK);
    EXPECT_EQ(nValue, 32768);
    ASSERT_EQ(pair.client->GetSockOpt(SO_SNDBUF, &nValue, &nLength), S_OK);
    EXPECT_EQ(nValue, 16384);
    // A time of 0 still switches lingering on (l_onoff is 1), which makes a later close abortive.
    // It does not mean lingering is off.
    ASSERT_EQ(pair.client->SetLinger(0), S_OK);
    linger value{};
    nLength = sizeof value;
    ASSERT_EQ(pair.client->GetSockOpt(SO_LINGER, &value, &nLength), S_OK);
    EXPECT_EQ(value.l_onoff, 1);
    EXPECT_EQ(value.l_linger, 0);
    const BOOL bNoDelay = TRUE;
    // TCP_NODELAY exists only at the TCP level, so the level is passed explicitly; the calls above
    // rely on the default one.
    ASSERT_EQ(pair.client->SetSockOpt(TCP_NODELAY, &bNoDelay, sizeof bNoDelay, IPPROTO_TCP), S_OK);
    EXPECT_EQ(pair.client->SetSockOpt(0x7777, &bNoDelay, sizeof bNoDelay), HRESULT_FROM_WSA(WSAENOPROTOOPT));

    // A selected socket cannot be made blocking: the selection is dropped.
    ASSERT_EQ(pair.client->EventSelect(FD_READ), S_OK);
    EXPECT_EQ(pair.client->SetNonBlocking(FALSE), S_OK);
    char cByte;
    const DWORD dwShort = 100;
    ASSERT_EQ(pair.client->SetReceiveTimeout(dwShort), S_OK);
    DWORD dwCount = 1;
    // The timeout proves that the socket really blocks again: a non-blocking one would answer
    // WSAEWOULDBLOCK at once instead of waiting the 100 ms.
    EXPECT_EQ(pair.client->Recv(&cByte, &dwCount, 0), HRESULT_FROM_WSA(WSAETIMEDOUT));
}
