// What one link may hold at the server: its channels, and the bytes queued for it.
#include "tools/vxaccel/Script.h"
#include "tools/vxaccel/tests/TestServer.h"
#include "tools/vxaccel/tests/WireClient.h"

#include <gtest/gtest.h>

namespace vxaccel::test {
namespace {

TEST(ChannelLimit, ChannelsBeyondItAreClosedWhileTheOthersGoOn) {
    TestServer server("authenticate = no\nmax_channels = 3\n");
    WireClient client(server.Port());
    ExpectEcho(client, 1, "open 1");
    ExpectEcho(client, 2, "open 2");
    client.Send(Packet(3, kOpen, "DO expect 5; send bye; close\n"));
    client.Send(Packet(4, kOpen, "ECHO\none too many"));
    ExpectNext(client, 4, kClose, "");
    EXPECT_TRUE(server.WaitForLog("link 1 channel 4 refused: 3 channels are open"));
    for (std::uint32_t channel = 1; channel <= 2; ++channel) {
        client.Send(Packet(channel, kData, "still " + std::to_string(channel)));
        ExpectNext(client, channel, kData, "still " + std::to_string(channel));
    }

    // A close on either side makes room for another.
    client.Send(Packet(2, kClose));
    ExpectEcho(client, 4, "after the client's close");
    client.Send(Packet(5, kOpen, "ECHO\none too many"));
    ExpectNext(client, 5, kClose, "");
    client.Send(Packet(3, kData, "12345"));
    ExpectNext(client, 3, kData, "bye");
    ExpectNext(client, 3, kClose, "");
    ExpectEcho(client, 5, "after the server's close");
}

TEST(SendQueueLimit, AChannelProducesOnlyAsTheLinkDrains) {
    TestServer server("authenticate = no\nsend_queue_limit = 100000\n");
    WireClient client(server.Port());
    // Channel 2's answer is queued behind whatever channel 1 has queued by then: with the queue
    // bounded, that is about the limit, not the whole fill.
    constexpr std::size_t kFill = 64u << 20;
    client.Send(Concat({Packet(1, kOpen, "DO fill " + std::to_string(kFill) + "; close\n"),
                        Packet(2, kOpen, "DO send marker; close\n")}));
    std::size_t filled = 0;
    std::size_t filledBeforeMarker = 0;
    bool marker = false;
    bool fillClosed = false;
    while (!fillClosed || !marker) {
        const Bytes packet = client.Next();
        const std::uint32_t channel = Word(packet, 0);
        const std::uint32_t type = Word(packet, 20);
        if (channel == 1 && type == kData) {
            const std::string body = Body(packet);
            ASSERT_EQ(body, FillPattern(body.size(), filled)) << "at " << filled;
            filled += body.size();
        } else if (channel == 1 && type == kClose) {
            fillClosed = true;
        } else if (channel == 2 && type == kData) {
            EXPECT_EQ(Body(packet), "marker");
            marker = true;
            filledBeforeMarker = filled;
        } else {
            ASSERT_TRUE(IsServerPacket(packet, 2, kClose));
        }
    }
    EXPECT_EQ(filled, kFill);
    EXPECT_LT(filledBeforeMarker, 8u << 20);
}

} // namespace
} // namespace vxaccel::test
