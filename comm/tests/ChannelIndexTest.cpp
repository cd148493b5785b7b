// Many channels on one link: indexes beyond the first table, reuse, and late
// packets of a closed channel that must never reach the channel that gets its
// index next.

#include "comm/tests/LinkFixture.h"
#include "comm/tests/ReadQueued.h"

#include <map>
#include <vector>

namespace {

using ChannelIndex = LinkFixture;

} // namespace

TEST_F(ChannelIndex, MoreThan40ChannelsAndIndexesReusedWithoutLatePackets) {
    std::map<DWORD, CSyncEndPoint*> channels;
    auto open = [&] {
        CSyncEndPoint* pEndPoint = OpenChannel();
        EXPECT_TRUE(pEndPoint);
        ULONG written = 0;
        const std::string hello = "hello " + std::to_string(pEndPoint->GetIndex());
        pEndPoint->Write(hello.data(), static_cast<ULONG>(hello.size()), &written);
        auto packet = m_pLink->ReadPacket();
        EXPECT_TRUE(packet && packet->Index() == pEndPoint->GetIndex() && packet->Type() == EP_OPEN &&
                    packet->body == hello);
        channels[pEndPoint->GetIndex()] = pEndPoint;
        return pEndPoint->GetIndex();
    };
    for (DWORD expected = 1; expected <= 45; ++expected)
        ASSERT_EQ(open(), expected);

    // Each of the 45 gets its own data.
    for (const auto& [index, pEndPoint] : channels)
        m_pLink->Write(linkpeer::MakePacket(index, EP_DATA, "to " + std::to_string(index)));
    for (const auto& [index, pEndPoint] : channels) {
        ASSERT_TRUE(IsSignalled(pEndPoint->GetDataEvent()));
        EXPECT_EQ(ReadQueued(pEndPoint), "to " + std::to_string(index));
    }

    // Channel 5 is closed by the client while the server still sends on it;
    // channel 6 is closed by the server first.
    m_Connection.ReleaseEndPoint(channels[5]);
    channels.erase(5);
    auto close = m_pLink->ReadPacket();
    ASSERT_TRUE(close && close->Index() == 5 && close->Type() == EP_CLOSE);
    m_pLink->Write(linkpeer::MakePacket(6, EP_CLOSE, ""));
    ASSERT_TRUE(IsSignalled(channels[6]->GetCloseEvent()));
    m_Connection.ReleaseEndPoint(channels[6]);
    channels.erase(6);
    // A channel the server closed sends no close of its own.
    EXPECT_TRUE(m_pLink->IsQuiet(std::chrono::milliseconds(100)));

    // Index 6 is free at once; 5 may still get late packets and is skipped.
    EXPECT_EQ(open(), 6u);
    EXPECT_EQ(open(), 46u);
    // Late packets for 5, written by the server before it read the close,
    // then the answer on 46, whose open the server read after that close.
    m_pLink->Write(linkpeer::MakePacket(5, EP_DATA, "late for the old 5"));
    m_pLink->Write(linkpeer::MakePacket(5, EP_CLOSE, "late close"));
    m_pLink->Write(linkpeer::MakePacket(46, EP_DATA, "to 46"));
    ASSERT_TRUE(IsSignalled(channels[46]->GetDataEvent()));
    EXPECT_EQ(ReadQueued(channels[46]), "to 46");

    // Now 5 is free again and goes to a new channel, which gets only its own.
    EXPECT_EQ(open(), 5u);
    m_pLink->Write(linkpeer::MakePacket(5, EP_DATA, "to the new 5"));
    ASSERT_TRUE(IsSignalled(channels[5]->GetDataEvent()));
    EXPECT_EQ(ReadQueued(channels[5]), "to the new 5");
    EXPECT_EQ(WaitForSingleObject(channels[5]->GetCloseEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    for (const auto& [index, pEndPoint] : channels) {
        EXPECT_EQ(ReadQueued(pEndPoint), "") << index;
        m_Connection.ReleaseEndPoint(pEndPoint);
    }
}
