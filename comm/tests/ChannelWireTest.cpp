// The bytes a channel puts on the wire, as the server end of the link sees them.

#include "comm/tests/LinkFixture.h"

#include <algorithm>
#include <thread>

namespace {

using linkpeer::Packet;

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 23);
    return s;
}

void ExpectHeader(const std::optional<Packet>& packet, uint32_t index, uint32_t type, size_t body) {
    ASSERT_TRUE(packet) << "no packet";
    const uint32_t size = static_cast<uint32_t>(28 + body);
    const uint32_t expected[7] = {index, 28, 0, size, 0, type, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(packet->words[i], expected[i]) << "word " << i;
    EXPECT_EQ(packet->body.size(), body);
}

using ChannelWire = LinkFixture;

} // namespace

TEST_F(ChannelWire, WritesAreFramedIntoPacketsOfAtMost65480BodyBytes) {
    CSyncEndPoint* pEndPoint = OpenChannel();
    ASSERT_TRUE(pEndPoint && m_pLink);
    const DWORD index = pEndPoint->GetIndex();

    const std::string data = Pattern(100000);
    ULONG written = 0;
    ASSERT_EQ(pEndPoint->Write(data.data(), 100000, &written), S_OK);
    EXPECT_EQ(written, 100000u);
    auto first = m_pLink->ReadPacket();
    ExpectHeader(first, index, EP_OPEN, 65480);
    auto second = m_pLink->ReadPacket();
    ExpectHeader(second, index, EP_DATA, 34520);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->body + second->body == data);

    // Exactly one full packet: nothing more follows it.
    ASSERT_EQ(pEndPoint->Write(data.data(), 65480, &written), S_OK);
    ExpectHeader(m_pLink->ReadPacket(), index, EP_DATA, 65480);

    // A write of nothing sends a packet without a body.
    ASSERT_EQ(pEndPoint->Write(data.data(), 0, &written), S_OK);
    ExpectHeader(m_pLink->ReadPacket(), index, EP_DATA, 0);

    // The close is a bare type-4 packet.
    m_Connection.ReleaseEndPoint(pEndPoint);
    ExpectHeader(m_pLink->ReadPacket(), index, EP_CLOSE, 0);
    EXPECT_TRUE(m_pLink->IsQuiet(std::chrono::milliseconds(200)));
    // A persistent connection keeps its link without channels.
    EXPECT_TRUE(m_Connection.IsConnected());
}

TEST_F(ChannelWire, DeferredFlushHoldsTheLastPacketUntilCommitOrClose) {
    struct Case {
        const char* what;
        bool commit;
    } cases[] = {{"closed", false}, {"committed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSyncEndPoint* pEndPoint = OpenChannel();
        ASSERT_TRUE(pEndPoint && m_pLink);
        const DWORD index = pEndPoint->GetIndex();
        pEndPoint->SetDeferredFlush(TRUE);
        ULONG written = 0;
        ASSERT_EQ(pEndPoint->Write("0123456789", 10, &written), S_OK);
        ASSERT_EQ(pEndPoint->Write("abcde", 5, &written), S_OK);
        EXPECT_TRUE(m_pLink->IsQuiet(std::chrono::milliseconds(200)));
        if (c.commit) {
            ASSERT_EQ(pEndPoint->Commit(), S_OK);
            auto packet = m_pLink->ReadPacket();
            ExpectHeader(packet, index, EP_OPEN, 15);
            EXPECT_EQ(packet->body, "0123456789abcde");
            // Data pending after the first packet travels in the close itself.
            ASSERT_EQ(pEndPoint->Write("xyz", 3, &written), S_OK);
            m_Connection.ReleaseEndPoint(pEndPoint);
            auto last = m_pLink->ReadPacket();
            ExpectHeader(last, index, EP_CLOSE, 3);
            EXPECT_EQ(last->body, "xyz");
        } else {
            m_Connection.ReleaseEndPoint(pEndPoint);
            auto packet = m_pLink->ReadPacket();
            ExpectHeader(packet, index, EP_OPEN, 15);
            EXPECT_EQ(packet->body, "0123456789abcde");
            ExpectHeader(m_pLink->ReadPacket(), index, EP_CLOSE, 0);
        }
    }
    // A channel never written to puts nothing on the wire at all.
    CSyncEndPoint* pSilent = OpenChannel();
    m_Connection.ReleaseEndPoint(pSilent);
    EXPECT_TRUE(m_pLink->IsQuiet(std::chrono::milliseconds(200)));
}

TEST_F(ChannelWire, LoginRequestLayout) {
    auto connect = ConnectWithLogin("alice", "pw");
    AcceptLink();
    const std::string request = m_pLink->ReadBytes(38 + 5 + 2);
    const uint32_t words[7] = {0, 28, 0, 45, 45, 6, 0};
    EXPECT_EQ(request, linkpeer::Encode(words, std::string("\x05\0\0\0alice\0\x02\0\0\0pw\0", 17)));
    m_pLink->Write(linkpeer::MakeAuthReply(1));
    auto [hr, pEndPoint] = Result(connect);
    EXPECT_EQ(hr, VP_S_LOGGEDIN);
    ASSERT_TRUE(pEndPoint);

    // Logged in: the channel's packets now flow.
    ULONG written = 0;
    ASSERT_EQ(pEndPoint->Write("GET", 3, &written), S_OK);
    auto packet = m_pLink->ReadPacket();
    ExpectHeader(packet, pEndPoint->GetIndex(), EP_OPEN, 3);
    m_Connection.ReleaseEndPoint(pEndPoint);
}

TEST_F(ChannelWire, NonPersistentLinkSendsItsLastPacketsBeforeGoingDown) {
    CServerConnection mail(FALSE);
    CSyncEndPoint* pEndPoint = nullptr;
    ASSERT_EQ(mail.Connect(m_Server, &m_Local, FALSE, nullptr, nullptr, FALSE, nullptr, &pEndPoint),
              VP_S_LOGGEDIN);
    AcceptLink();
    const DWORD index = pEndPoint->GetIndex();
    // The server end reads while the client takes the link down.
    auto reader = std::async(std::launch::async, [this] {
        std::string received;
        uint32_t lastType = 0;
        while (auto packet = m_pLink->ReadPacket()) {
            received += packet->body;
            lastType = packet->Type();
            if (lastType == EP_CLOSE)
                break;
        }
        return std::make_pair(received, lastType == EP_CLOSE && m_pLink->WaitForEnd());
    });
    const std::string data = Pattern(150000);
    ULONG written = 0;
    ASSERT_EQ(pEndPoint->Write(data.data(), static_cast<ULONG>(data.size()), &written), S_OK);
    EXPECT_EQ(index, 1u);
    mail.ReleaseEndPoint(pEndPoint);
    EXPECT_FALSE(mail.IsConnected());

    ASSERT_EQ(reader.wait_for(linkpeer::kWait), std::future_status::ready);
    auto [received, closedThenEnded] = reader.get();
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
    EXPECT_TRUE(closedThenEnded);
}

// A packet leaves from the writer's own thread while the link is idle; when
// the socket takes only a part of it, the send thread writes the rest and then
// what queued behind it. The server reads in bursts with pauses, so the
// link's buffers fill again and again, and gets every byte once and in order.
TEST_F(ChannelWire, WritesThatFillTheLinkArriveWholeAndInOrder) {
    CSyncEndPoint* pEndPoint = OpenChannel();
    ASSERT_TRUE(pEndPoint && m_pLink);
    // Mostly whole packets, which the socket takes in two pieces of its own,
    // so that it often runs out of room within one.
    const auto nextSize = [](size_t size) { return size == 65480 ? 1000 + size % 7 : 65480; };
    std::string sent;
    for (size_t size = 1000; sent.size() < 3000000; size = nextSize(size))
        sent += Pattern(size + sent.size() % 23).substr(sent.size() % 23);
    auto writer = std::async(std::launch::async, [&] {
        size_t offset = 0;
        for (size_t size = 1000; offset < sent.size(); size = nextSize(size)) {
            const auto n = static_cast<ULONG>(std::min(size, sent.size() - offset));
            ULONG written = 0;
            if (pEndPoint->Write(sent.data() + offset, n, &written) != S_OK || written != n)
                return false;
            offset += n;
        }
        return true;
    });
    std::string received;
    size_t nextPause = 0;
    while (received.size() < sent.size()) {
        if (received.size() >= nextPause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            nextPause = received.size() + 200000;
        }
        auto packet = m_pLink->ReadPacket();
        ASSERT_TRUE(packet) << "after " << received.size() << " of " << sent.size() << " bytes";
        received += packet->body;
    }
    EXPECT_TRUE(writer.get());
    EXPECT_TRUE(received == sent) << "the bytes differ from the first at "
                                  << std::mismatch(received.begin(), received.end(), sent.begin()).first -
                                         received.begin();
    m_Connection.ReleaseEndPoint(pEndPoint);
}
