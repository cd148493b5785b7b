// A link lost under its channels: every channel learns that its data may be
// incomplete, and the next Connect makes a new link.

#include "comm/tests/LinkFixture.h"

namespace {

using LinkLoss = LinkFixture;

} // namespace

// Each round logs in on a fresh link, opens two more channels on it and loses it at a different
// point in the packet stream. LogInOnNewLink waits for a new link to arrive, so a round works only
// if the one before left the connection without a usable link.
TEST_F(LinkLoss, EveryChannelIsToldAndTheNextConnectLogsInOnANewLink) {
    struct Case {
        const char* what;
        std::string (*bytes)(DWORD index); // what the server sends on a channel before the link goes
        bool reset;
    } cases[] = {
        {"mid-body",
         [](DWORD index) {
             // The 28 header bytes and 40 of the 100 body bytes: the receiver is still owed 60
             // when the link goes.
             return linkpeer::MakePacket(index, EP_DATA, std::string(100, 'b')).substr(0, 28 + 40);
         },
         false},
        {"mid-header", [](DWORD index) { return linkpeer::MakePacket(index, EP_DATA, "abc").substr(0, 10); },
         false},
        {"between packets, reset", [](DWORD index) { return linkpeer::MakePacket(index, EP_DATA, "whole"); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSyncEndPoint* pOne = LogInOnNewLink();
        CSyncEndPoint* pTwo = OpenChannel();
        CSyncEndPoint* pThree = OpenChannel();
        ASSERT_TRUE(pOne && pTwo && pThree);

        // Channel 3 completes normally before the link goes.
        ULONG written = 0;
        pThree->Write("q", 1, &written);
        ASSERT_TRUE(m_pLink->ReadPacket());
        m_pLink->Write(linkpeer::MakePacket(pThree->GetIndex(), EP_CLOSE, "done"));
        EXPECT_EQ(ReadToClose(pThree), "done");
        EXPECT_EQ(pThree->GetCloseResult(), S_OK);

        m_pLink->Write(c.bytes(pOne->GetIndex()));
        if (c.reset)
            m_pLink->Reset();
        else
            m_pLink->Close();
        for (CSyncEndPoint* pEndPoint : {pOne, pTwo}) {
            const std::string received = ReadToClose(pEndPoint);
            // A packet cut short must deliver nothing, so the 40 bytes of the first case would
            // fail here. The complete packet may be missing too, since a reset can discard data
            // not yet read.
            EXPECT_TRUE(received.empty() || received == "whole") << received;
            EXPECT_TRUE(FAILED(pEndPoint->GetCloseResult()));
            // Starts at 1 so that the 0 expected below has to come from Write. S_FALSE is a
            // success code, so FAILED alone would not show that nothing was written.
            ULONG cb = 1;
            EXPECT_EQ(pEndPoint->Write("x", 1, &cb), S_FALSE);
            EXPECT_EQ(cb, 0u);
        }
        // Losing the link must not overwrite the result of a channel that had already closed
        // normally.
        EXPECT_EQ(pThree->GetCloseResult(), S_OK);
        for (CSyncEndPoint* pEndPoint : {pOne, pTwo, pThree})
            m_Connection.ReleaseEndPoint(pEndPoint);
        EXPECT_FALSE(m_Connection.IsConnected());
    }
    // And the link after the last loss works as well.
    CSyncEndPoint* pEndPoint = LogInOnNewLink();
    ASSERT_TRUE(pEndPoint);
    ULONG written = 0;
    pEndPoint->Write("ping", 4, &written);
    auto packet = m_pLink->ReadPacket();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->body, "ping");
    m_pLink->Write(linkpeer::MakePacket(pEndPoint->GetIndex(), EP_CLOSE, "pong"));
    EXPECT_EQ(ReadToClose(pEndPoint), "pong");
    m_Connection.ReleaseEndPoint(pEndPoint);
}

TEST_F(LinkLoss, AServerMessageTellsEveryChannelAndKeepsCodeAndText) {
    CSyncEndPoint* pOne = OpenChannel();
    CSyncEndPoint* pTwo = OpenChannel();
    ASSERT_TRUE(pOne && pTwo && m_pLink);
    m_pLink->Write(linkpeer::MakeServerMessage(4269, "Server restarting"));
    for (CSyncEndPoint* pEndPoint : {pOne, pTwo}) {
        EXPECT_TRUE(IsSignalled(pEndPoint->GetStatusEvent()));
        // As an HRESULT the positive 4269 would count as success, so the channels need a failing
        // result while the connection keeps the number itself.
        EXPECT_TRUE(FAILED(pEndPoint->GetCloseResult()));
    }
    // The test has not closed its end, so it is the client that takes the link down after the
    // message.
    EXPECT_TRUE(m_pLink->WaitForEnd());
    EXPECT_EQ(m_Connection.GetServerMessageCode(), 4269);
    EXPECT_STREQ(m_Connection.GetServerMessageText(), "Server restarting");
    for (CSyncEndPoint* pEndPoint : {pOne, pTwo})
        m_Connection.ReleaseEndPoint(pEndPoint);
    EXPECT_FALSE(m_Connection.IsConnected());
}
