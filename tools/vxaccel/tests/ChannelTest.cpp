// Channels over real loopback links: echo and scripted answers, packet sizes, and what the server
// does with packets for channels it does not have.
#include "tools/vxaccel/tests/TestServer.h"
#include "tools/vxaccel/tests/WireClient.h"

#include <gtest/gtest.h>

#include <map>

namespace vxaccel::test {
namespace {

// With authentication off, a test can open channels as its first packets. The raw string keeps
// \r\n as backslash sequences, which the server turns into a real line end when it reads the
// script.
constexpr std::string_view kConfig = R"(
authenticate = no
[script ask]
expect 4
send got four
sleep 10
close done
[script greet]
send Hello\r\n
close
)";

// Seed 3 starts 3, 10, 17. As 7 is odd, the bytes repeat only after 256, so a lost, swapped or
// misrouted piece shows up in a comparison.
std::string Pattern(std::size_t size, std::size_t seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + seed) % 256);
    }
    return bytes;
}

// Reads data packets of one channel until `size` body bytes came, checking each header.
std::string ReadData(WireClient& client, std::uint32_t channel, std::size_t size) {
    // The last packet may bring more than was asked for. The surplus stays in the result, so the
    // caller's comparison fails on it.
    std::string data;
    while (data.size() < size) {
        const Bytes packet = client.Next();
        EXPECT_TRUE(IsServerPacket(packet, channel, kData));
        EXPECT_LE(packet.size(), 28u + 65480u);
        data += Body(packet);
    }
    return data;
}

class ChannelTest : public testing::Test {
protected:
    TestServer m_server{kConfig};
    WireClient m_client{m_server.Port()};
};

TEST_F(ChannelTest, EchoesManyChannelsOfOneLinkAtOnce) {
    constexpr std::uint32_t kChannels = 45;
    std::map<std::uint32_t, std::string> expected;
    Bytes burst;
    for (std::uint32_t channel = 1; channel <= kChannels; ++channel) {
        const std::string first = "first of " + std::to_string(channel);
        // What follows the mode line's newline in the open packet is already channel data and is
        // echoed too.
        burst = Concat({burst, Packet(channel, kOpen, "ECHO\n" + first)});
        expected[channel] = first;
    }
    for (int round = 0; round < 3; ++round) {
        // The channels run downwards here and upwards in the opens, and each round touches all of
        // them, so the server has to keep 45 streams apart within one burst.
        for (std::uint32_t channel = kChannels; channel >= 1; --channel) {
            const std::string part = Pattern(100 + channel, channel * 10 + round);
            burst = Concat({burst, Packet(channel, kData, part)});
            expected[channel] += part;
        }
    }
    m_client.Send(burst);

    std::size_t remaining = 0;
    for (const auto& [channel, data] : expected) {
        remaining += data.size();
    }
    // Echoes may be cut and interleaved differently from what was sent, so the bytes are joined
    // per channel and no packet order between channels is assumed.
    std::map<std::uint32_t, std::string> received;
    while (remaining > 0) {
        const Bytes packet = m_client.Next();
        const std::uint32_t channel = Word(packet, 0);
        ASSERT_TRUE(IsServerPacket(packet, channel, kData));
        received[channel] += Body(packet);
        // Capped so that surplus bytes cannot wrap the unsigned count; the comparison of the maps
        // then reports them.
        remaining -= std::min(remaining, packet.size() - 28);
    }
    EXPECT_EQ(received, expected);

    Bytes closes;
    for (std::uint32_t channel = 1; channel <= kChannels; ++channel) {
        closes = Concat({closes, Packet(channel, kClose)});
    }
    m_client.Send(closes);
    // The server does not answer the clients' closes.
    ExpectEcho(m_client, 1, "marker");
}

TEST_F(ChannelTest, LargeBodiesTravelInPacketsOfAtMost65480Bytes) {
    const std::string body = Pattern(100000, 3);
    // The client has to split its own data as well: 100000 = 65480 + 34520.
    m_client.Send(Concat({Packet(1, kOpen, "ECHO\n"), Packet(1, kData, body.substr(0, 65480)),
                          Packet(1, kData, body.substr(65480))}));
    EXPECT_EQ(ReadData(m_client, 1, body.size()), body);

    // The server splits what it sends itself: 65480 bytes, then the rest.
    m_client.Send(Packet(2, kOpen, "DO fill 100000; close\n"));
    const Bytes first = m_client.Next();
    const Bytes second = m_client.Next();
    EXPECT_TRUE(IsServerPacket(first, 2, kData));
    EXPECT_TRUE(IsServerPacket(second, 2, kData));
    EXPECT_EQ(first.size(), 28u + 65480u);
    EXPECT_EQ(second.size(), 28u + 34520u);
    EXPECT_EQ(Body(first) + Body(second), FillPattern(100000));
    ExpectNext(m_client, 2, kClose, "");
}

// Of the eight bytes, the first five come back and "fgh" is dropped; the close follows without a
// body.
TEST_F(ChannelTest, EchoWithALimitClosesAndTheIndexCanBeUsedAgain) {
    m_client.Send(Packet(5, kOpen, "ECHO 5\nabcdefgh"));
    ExpectNext(m_client, 5, kData, "abcde");
    ExpectNext(m_client, 5, kClose, "");

    // After the server's close the index is free; data still in flight for it is ignored.
    m_client.Send(Packet(5, kData, "late data"));
    ExpectEcho(m_client, 5, "marker");
}

// Bytes sent with the open count too: "ab" alone is not enough, and "cd" makes the four.
TEST_F(ChannelTest, ScriptAnswersWhenTheClientHasSentEnough) {
    m_client.Send(Packet(3, kOpen, "SCRIPT ask\nab"));
    m_client.Send(Packet(3, kData, "cd"));
    ExpectNext(m_client, 3, kData, "got four");
    ExpectNext(m_client, 3, kClose, "done");
}

// The cuts fall inside the keyword and between \r and \n, so the mode can be settled only with the
// third packet.
TEST_F(ChannelTest, ModeLineMayArriveInPieces) {
    m_client.Send(Packet(1, kOpen, "SCR"));
    m_client.Send(Packet(1, kData, "IPT greet\r"));
    m_client.Send(Packet(1, kData, "\n"));
    ExpectNext(m_client, 1, kData, "Hello\r\n");
    ExpectNext(m_client, 1, kClose, "");
}

TEST_F(ChannelTest, UnknownScriptIsRefusedWithAClose) {
    m_client.Send(Packet(2, kOpen, "SCRIPT missing\n"));
    ExpectNext(m_client, 2, kClose, "");
    // The client sees only an empty close; the reason is found in the server's log.
    EXPECT_TRUE(m_server.WaitForLog("channel 2 refused: no script \"missing\""));
}

TEST_F(ChannelTest, PacketsForChannelsItDoesNotHaveAreIgnored) {
    m_client.Send(Concat({Packet(7, kData, "never opened"), Packet(8, kClose, "never opened"),
                          Packet(0, kData, "link level"), Packet(0, kOpen, "ECHO\nlink level"),
                          Packet(9, 2, "composite"), Packet(9, 5, "unused type")}));
    // Ignored packets give nothing to wait for, so the marker's echo shows that the link still
    // works.
    ExpectEcho(m_client, 1, "marker");
}

TEST_F(ChannelTest, NothingIsSentAfterTheClientsClose) {
    // The script tries to send once the client closed; the client may already use the index again.
    m_client.Send(Concat({Packet(4, kOpen, "DO wait_close; send too late; close\n"), Packet(4, kClose)}));
    ExpectEcho(m_client, 6, "marker");
    // If the old script's "too late" were sent on index 4, it would turn up before or instead of
    // this echo.
    m_client.Send(Packet(4, kOpen, "ECHO\nnew channel"));
    ExpectNext(m_client, 4, kData, "new channel");
}

// The close's body counts as input, so "xyz" meets `expect 3`. The `late` step still sends after
// the client's close, where `send` in the test above does not.
TEST_F(ChannelTest, FinalDataOfTheClientsCloseReachesTheScript) {
    m_client.Send(Concat({Packet(4, kOpen, "DO expect 3; late got it\n"), Packet(4, kClose, "xyz")}));
    ExpectNext(m_client, 4, kData, "got it");
    ExpectNext(m_client, 4, kClose, "");
}

TEST(DefaultMode, GetsEveryByteOfAChannelWithoutAModeLine) {
    TestServer echo("authenticate = no\ndefault_mode = ECHO\n");
    WireClient echoClient(echo.Port());
    // This is a complete line but names no mode, so it goes to the echo whole, with its line end.
    echoClient.Send(Packet(1, kOpen, "GET / HTTP/1.0\r\n"));
    ExpectNext(echoClient, 1, kData, "GET / HTTP/1.0\r\n");

    TestServer greeting("authenticate = no\ndefault_mode = DO send hi; close\n");
    WireClient greetingClient(greeting.Port());
    // There is no line end here, yet the default mode starts without waiting for one.
    greetingClient.Send(Packet(1, kOpen, "anything"));
    ExpectNext(greetingClient, 1, kData, "hi");
    ExpectNext(greetingClient, 1, kClose, "");
}

} // namespace
} // namespace vxaccel::test
