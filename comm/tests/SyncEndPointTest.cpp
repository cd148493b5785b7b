// The receiving half of a channel, fed as the connection's receive thread
// feeds it.

#include "comm/tests/ReadQueued.h"

#include "comm/EndPointFactory.h"
#include "comm/EndPointRegistry.h"

#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <cstring>
#include <future>

namespace {

CAdvBuf Packet(DWORD type, const std::string& body) {
    const DWORD size = EP_HEADER_SIZE + static_cast<DWORD>(body.size());
    CAdvBuf packet = CAdvBuf::Allocate(size);
    // The server's word 6 is not trusted as a read position.
    *packet.Header() = EPBuf{1, 28, 0, size, 0, type, 0xFFFF};
    std::memcpy(packet.Body(), body.data(), body.size());
    return packet;
}

struct EndPointDeleter {
    void operator()(CSyncEndPoint* p) const { p->Release(); }
};
using EndPointPtr = std::unique_ptr<CSyncEndPoint, EndPointDeleter>;

EndPointPtr MakeEndPoint(CEndPointRegistry* pConnection = nullptr) {
    CSyncEndPoint* p = nullptr;
    EXPECT_EQ(CEndPointFactory::Instance().Create(&p, 65536, pConnection, EPK_SYNC), S_OK);
    return EndPointPtr(p);
}

// A link that takes every packet, with the bounds a test gives it.
class BoundedLink : public CEndPointRegistry {
public:
    explicit BoundedLink(const CLinkLimits& limits) {
        SetLinkLimits(limits);
        SetConnected();
    }
    ~BoundedLink() override { CloseAllEndPoints(0, S_OK); }
    HRESULT Send(DWORD, CAdvBuf, DWORD, DWORD) override { return S_OK; }
};

} // namespace

TEST(SyncEndPoint, ReadTakesQueuedBodiesAcrossPacketsAndNeverBlocks) {
    EndPointPtr pEndPoint = MakeEndPoint();
    char buf[16] = {};
    ULONG cb = 99;
    EXPECT_EQ(pEndPoint->Read(buf, sizeof(buf), &cb), S_OK);
    EXPECT_EQ(cb, 0u);

    pEndPoint->OnData(Packet(EP_DATA, "abcdef"), 34);
    pEndPoint->OnData(Packet(EP_DATA, "ghijkl"), 34);
    EXPECT_EQ(WaitForSingleObject(pEndPoint->GetDataEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(pEndPoint->Read(buf, 10, &cb), S_OK);
    EXPECT_EQ(std::string(buf, cb), "abcdefghij");
    EXPECT_EQ(pEndPoint->Read(buf, 10, &cb), S_OK);
    EXPECT_EQ(std::string(buf, cb), "kl");
    EXPECT_EQ(pEndPoint->Read(buf, 10, &cb), S_OK);
    EXPECT_EQ(cb, 0u);
}

TEST(SyncEndPoint, TheServersCloseWithABodyIsReadableAndEndsWriting) {
    EndPointPtr pEndPoint = MakeEndPoint();
    pEndPoint->OnData(Packet(EP_CLOSE, "last"), 32);
    pEndPoint->OnClose();
    EXPECT_EQ(WaitForSingleObject(pEndPoint->GetCloseEvent(), 0), WAIT_OBJECT_0);
    char buf[16];
    ULONG cb = 0;
    EXPECT_EQ(pEndPoint->Read(buf, sizeof(buf), &cb), S_OK);
    EXPECT_EQ(std::string(buf, cb), "last");
    ULONG written = 7;
    EXPECT_EQ(pEndPoint->Write("x", 1, &written), S_FALSE);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(pEndPoint->GetCloseResult(), S_OK);
    // The status event is its own, and auto-reset.
    pEndPoint->OnStatus(1);
    EXPECT_EQ(WaitForSingleObject(pEndPoint->GetStatusEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(pEndPoint->GetStatusEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(EndPointFactory, MakesOnlySyncEndPoints) {
    CSyncEndPoint* p = reinterpret_cast<CSyncEndPoint*>(1);
    EXPECT_EQ(CEndPointFactory::Instance().Create(&p, 65536, nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(p, nullptr);
}

TEST(SyncEndPoint, WhatItsUserLeavesUnreadIsBoundedAndPassingTheBoundFailsTheChannel) {
    // A user that reads nothing is not waited for.
    BoundedLink link({.cbChannelUnread = 10, .dwUnreadStallWait = 0});
    EndPointPtr pEndPoint = MakeEndPoint(&link);
    // A packet larger than the bound goes into an empty queue.
    pEndPoint->OnData(Packet(EP_DATA, "0123456789abcdef"), 44);
    char buf[16];
    ULONG cb = 0;
    ASSERT_EQ(pEndPoint->Read(buf, 12, &cb), S_OK);
    EXPECT_EQ(std::string(buf, cb), "0123456789ab");
    // Reading made room: 4 unread and 6 more reach the bound exactly.
    pEndPoint->OnData(Packet(EP_DATA, "ghijkl"), 34);
    EXPECT_EQ(WaitForSingleObject(pEndPoint->GetCloseEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(pEndPoint->GetCloseResult(), S_OK);

    // One byte beyond: the channel fails, keeping what came before.
    pEndPoint->OnData(Packet(EP_DATA, "m"), 29);
    EXPECT_EQ(WaitForSingleObject(pEndPoint->GetCloseEvent(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(pEndPoint->GetCloseResult(), VP_E_CHANNEL_OVERRUN);
    EXPECT_EQ(ReadQueued(pEndPoint.get()), "cdefghijkl");
    // Nothing later is taken, though the queue is empty again.
    pEndPoint->OnData(Packet(EP_DATA, "nop"), 31);
    EXPECT_EQ(ReadQueued(pEndPoint.get()), "");
    ULONG written = 7;
    EXPECT_EQ(pEndPoint->Write("x", 1, &written), VP_E_CHANNEL_OVERRUN);
    EXPECT_EQ(written, 0u);
    // A later end of the link does not hide why the data is incomplete.
    pEndPoint->OnLinkEnd(HRESULT_FROM_WSA(WSAECONNRESET));
    EXPECT_EQ(pEndPoint->GetCloseResult(), VP_E_CHANNEL_OVERRUN);
}

// A user slower than the server but still reading (a browser taking a big
// download more slowly than the link brings it) gets the whole body: the
// receive thread waits for room while the user makes progress, and the link
// waits with it. Only a user that reads nothing for the stall wait fails.
TEST(SyncEndPoint, AUserThatKeepsReadingIsWaitedForPastTheBound) {
    BoundedLink link({.cbChannelUnread = 10, .dwUnreadStallWait = 60000});
    EndPointPtr pEndPoint = MakeEndPoint(&link);
    std::string sent;
    for (char c = 'a'; c <= 'z'; ++c)
        sent += std::string(6, c);
    auto reader = std::async(std::launch::async, [&] {
        std::string received;
        const HANDLE events[] = {pEndPoint->GetDataEvent(), pEndPoint->GetCloseEvent()};
        for (bool bOpen = true; bOpen && received.size() < sent.size();) {
            const DWORD dwWait = WaitForMultipleObjects(2, events, FALSE, 60000);
            bOpen = dwWait == WAIT_OBJECT_0;
            // Small reads: the user takes less than the server sends.
            char buf[4];
            for (ULONG cb = 1; cb > 0 && received.size() < sent.size();) {
                pEndPoint->Read(buf, sizeof buf, &cb);
                received.append(buf, cb);
            }
        }
        return received;
    });
    for (size_t at = 0; at < sent.size(); at += 6)
        pEndPoint->OnData(Packet(EP_DATA, sent.substr(at, 6)), 34);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(reader.get(), sent);
    EXPECT_EQ(pEndPoint->GetCloseResult(), S_OK);
    EXPECT_EQ(WaitForSingleObject(pEndPoint->GetCloseEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(SyncEndPoint, AUserThatStopsReadingFailsAfterTheStallWait) {
    BoundedLink link({.cbChannelUnread = 10, .dwUnreadStallWait = 20});
    EndPointPtr pEndPoint = MakeEndPoint(&link);
    pEndPoint->OnData(Packet(EP_DATA, "0123456789"), 38);
    pEndPoint->OnData(Packet(EP_DATA, "abc"), 31);
    EXPECT_EQ(pEndPoint->GetCloseResult(), VP_E_CHANNEL_OVERRUN);
    EXPECT_EQ(ReadQueued(pEndPoint.get()), "0123456789");
}

// A user that closes its channel reads no more: the receive thread, waiting
// for room, drops the packet at once instead of holding up the link for the
// stall wait.
TEST(SyncEndPoint, ItsUsersCloseEndsTheWaitForRoom) {
    BoundedLink link({.cbChannelUnread = 10, .dwUnreadStallWait = 600000});
    EndPointPtr pEndPoint = MakeEndPoint(&link);
    pEndPoint->OnData(Packet(EP_DATA, "0123456789"), 38);
    // The receive thread's own reference, as it holds one while it delivers.
    CSyncEndPoint* pReceiver = pEndPoint.get();
    pReceiver->AddRef();
    auto feeder =
        std::async(std::launch::async, [pReceiver] { pReceiver->OnData(Packet(EP_DATA, "abc"), 31); });
    pEndPoint.release()->Close();
    EXPECT_EQ(feeder.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_NE(pReceiver->GetCloseResult(), VP_E_CHANNEL_OVERRUN);
    pReceiver->Release();
}
