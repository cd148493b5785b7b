// What the receiver does with every kind of malformed or unexpected packet
// from the server: no crash, no unbounded allocation, the link taken down
// where the framing is lost, and everything else dropped.

#include "comm/tests/LinkFixture.h"

namespace {

using Framing = LinkFixture;
using linkpeer::MakeHeader;

} // namespace

TEST_F(Framing, AHeaderThatBreaksTheFramingTakesTheLinkDown) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"size below the header", MakeHeader(1, EP_DATA, 27) + std::string(100, 'x')},
        {"size 0", MakeHeader(1, EP_DATA, 0)},
        {"size far beyond any packet", MakeHeader(1, EP_DATA, 0xFFFFFFFF)},
        {"size one beyond the largest packet", MakeHeader(1, EP_DATA, 65537)},
        {"login reply with a huge size", MakeHeader(0, EP_AUTH_REPLY, 0x7FFFFFFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSyncEndPoint* pEndPoint = OpenChannel();
        ASSERT_TRUE(pEndPoint && m_pLink);
        m_pLink->Write(c.bytes);
        EXPECT_EQ(ReadToClose(pEndPoint), "");
        EXPECT_EQ(pEndPoint->GetCloseResult(), VP_E_BAD_PACKET);
        EXPECT_TRUE(m_pLink->WaitForEnd());
        m_Connection.ReleaseEndPoint(pEndPoint);
        EXPECT_FALSE(m_Connection.IsConnected());
    }
}

// The receive thread reads ahead of the packet in progress: what it had read
// beyond a header that broke the framing belongs to the lost link, not to
// the next one.
TEST_F(Framing, TheNextLinkStartsWithNothingOfTheBrokenOne) {
    CSyncEndPoint* pBroken = OpenChannel();
    ASSERT_TRUE(pBroken && m_pLink);
    m_pLink->Write(MakeHeader(1, EP_DATA, 27) + std::string(100, 'x'));
    EXPECT_EQ(ReadToClose(pBroken), "");
    EXPECT_EQ(pBroken->GetCloseResult(), VP_E_BAD_PACKET);
    m_Connection.ReleaseEndPoint(pBroken);

    CSyncEndPoint* pEndPoint = OpenChannel();
    ASSERT_TRUE(pEndPoint && m_pLink);
    ULONG written = 0;
    pEndPoint->Write("ping", 4, &written);
    ASSERT_TRUE(m_pLink->ReadPacket());
    m_pLink->Write(linkpeer::MakePacket(pEndPoint->GetIndex(), EP_CLOSE, "pong"));
    EXPECT_EQ(ReadToClose(pEndPoint), "pong");
    EXPECT_EQ(pEndPoint->GetCloseResult(), S_OK);
    m_Connection.ReleaseEndPoint(pEndPoint);
}

TEST_F(Framing, UnexpectedPacketsAreReadAndDropped) {
    CSyncEndPoint* pEndPoint = OpenChannel();
    ASSERT_TRUE(pEndPoint && m_pLink);
    ULONG written = 0;
    pEndPoint->Write("open", 4, &written);
    ASSERT_TRUE(m_pLink->ReadPacket());
    const DWORD index = pEndPoint->GetIndex();

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"data on channel 0", linkpeer::MakePacket(0, EP_DATA, "zero")},
        {"unknown type on channel 0", linkpeer::MakePacket(0, 12, "?")},
        {"login reply too short for a status", linkpeer::MakePacket(0, EP_AUTH_REPLY, "\x01\x00")},
        {"server message too short for its length",
         linkpeer::MakePacket(0, EP_SERVER_MSG, "\x01\x00\x00\x00\x05")},
        {"data for an index never given", linkpeer::MakePacket(999, EP_DATA, "nobody")},
        {"close for an index never given", linkpeer::MakePacket(7, EP_CLOSE, "")},
    };
    for (const auto& c : cases)
        m_pLink->Write(c.bytes);
    // Types the client does not know are data on a channel; an empty data
    // packet delivers nothing; the largest packet the receiver takes arrives
    // whole.
    m_pLink->Write(linkpeer::MakePacket(index, EP_COMPOSITE, "two"));
    m_pLink->Write(linkpeer::MakePacket(index, EP_DATA, ""));
    const std::string largest(65536 - 28, 'L');
    m_pLink->Write(linkpeer::MakePacket(index, EP_OPEN, largest));
    m_pLink->Write(linkpeer::MakePacket(index, EP_CLOSE, "end"));
    EXPECT_EQ(ReadToClose(pEndPoint), "two" + largest + "end");
    EXPECT_EQ(pEndPoint->GetCloseResult(), S_OK);
    EXPECT_TRUE(m_Connection.IsConnected());
    EXPECT_STREQ(m_Connection.GetServerMessageText(), "");
    m_Connection.ReleaseEndPoint(pEndPoint);
}

TEST_F(Framing, AServerMessageTextNeverReachesBeyondItsPacket) {
    CSyncEndPoint* pEndPoint = OpenChannel();
    ASSERT_TRUE(pEndPoint && m_pLink);
    std::string body("\xF7\xFF\xFF\xFF\xFF\xFF\xFF\xFFshort", 13); // code -9, length 0xFFFFFFFF
    m_pLink->Write(linkpeer::MakePacket(0, EP_SERVER_MSG, body));
    EXPECT_TRUE(IsSignalled(pEndPoint->GetStatusEvent()));
    EXPECT_EQ(m_Connection.GetServerMessageCode(), -9);
    EXPECT_STREQ(m_Connection.GetServerMessageText(), "short");
    EXPECT_EQ(pEndPoint->GetCloseResult(), -9);
    m_Connection.ReleaseEndPoint(pEndPoint);
}
