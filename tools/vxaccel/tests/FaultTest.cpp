// The faults a channel can ask for, each seen from the client's side of a real link.
#include "tools/vxaccel/Script.h"
#include "tools/vxaccel/tests/TestServer.h"
#include "tools/vxaccel/tests/WireClient.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace vxaccel::test {
namespace {

class FaultTest : public testing::Test {
protected:
    TestServer m_server{"authenticate = no\n"};
    WireClient m_client{m_server.Port()};
};

struct MessageCase {
    std::int32_t code;
    std::string text;
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << "code " << c.code;
}

class ServerMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(ServerMessage, HasItsLayoutAndEndsTheLink) {
    TestServer server("authenticate = no\n");
    WireClient client(server.Port());
    const auto& c = GetParam();
    // The step's text is escaped: a ';' would end the step.
    client.Send(Packet(1, kOpen, "DO message " + std::to_string(c.code) + " " + c.text + "; send never\n"));
    const Bytes message = client.Next();
    EXPECT_TRUE(IsServerPacket(message, 0, kServerMessage));
    EXPECT_EQ(message.size(), 36 + c.text.size());
    EXPECT_EQ(static_cast<std::int32_t>(Word(message, 28)), c.code);
    EXPECT_EQ(Word(message, 32), c.text.size());
    EXPECT_EQ(Body(message).substr(8), c.text);
    EXPECT_TRUE(client.ReadToEnd().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ServerMessage,
                         testing::Values(MessageCase{4269, "Maintenance at noon"},
                                         MessageCase{-2046820343, "Service stopped"},
                                         MessageCase{-2113928188, "Not found"}, MessageCase{0, ""}));

TEST_F(FaultTest, DropCutsTheLinkInsideAPacketBody) {
    m_client.Send(Packet(2, kOpen, "DO send before; drop 1000; send never\n"));
    ExpectNext(m_client, 2, kData, "before");
    const Bytes rest = m_client.ReadToEnd();
    ASSERT_EQ(rest.size(), 28u + 1000u);
    // The header announces a full packet of 65480 body bytes.
    const Bytes header(rest.begin(), rest.begin() + 28);
    EXPECT_EQ(Word(header, 0), 2u);
    EXPECT_EQ(Word(header, 12), 28u + 65480u);
    EXPECT_EQ(Word(header, 20), kData);
}

TEST_F(FaultTest, MalformedHeaderIsSentAsAsked) {
    m_client.Send(Packet(3, kOpen, "DO malformed 12; malformed 4294967295\n"));
    for (const std::uint32_t size : {12u, 4294967295u}) {
        const Bytes header = m_client.ReadBytes(28);
        const std::uint32_t expected[] = {3, 28, 0, size, 0, kData, 0};
        for (std::size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(Word(header, 4 * i), expected[i]) << "word " << i;
        }
    }
}

TEST_F(FaultTest, LatePacketsFollowTheClientsClose) {
    m_client.Send(Packet(4, kOpen, "DO late too late\n"));
    m_client.Send(Packet(4, kClose));
    ExpectNext(m_client, 4, kData, "too late");
    ExpectNext(m_client, 4, kClose, "");
}

// They go ahead of the answer on a channel the client opened after its close (a client takes that
// answer as proof that the server read the close, and reuses the index), though the two channels
// run on different threads of the server.
TEST_F(FaultTest, LatePacketsGoAheadOfWhatAnswersALaterChannel) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        m_client.Send(Concat({Packet(4, kOpen, "DO late too late\n"), Packet(4, kClose),
                              Packet(5, kOpen, "DO send fresh; close\n")}));
        ExpectNext(m_client, 4, kData, "too late");
        ExpectNext(m_client, 4, kClose, "");
        ExpectNext(m_client, 5, kData, "fresh");
        ExpectNext(m_client, 5, kClose, "");
    }
}

TEST_F(FaultTest, StoppedReadingHoldsBackWhatTheClientSends) {
    m_client.Send(Packet(1, kOpen, "DO stop_reading; send stopped\n"));
    ExpectNext(m_client, 1, kData, "stopped");
    // With the server reading, the client could send without end. Stopped, only the socket buffers
    // fill and the client's sends stall.
    const int fd = m_client.Fd();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const Bytes block = Packet(1, kData, std::string(65000, 'x'));
    std::size_t sent = 0;
    constexpr std::size_t kUnbounded = 256u << 20;
    while (sent < kUnbounded) {
        const ssize_t n = send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
        // A server that read would make room within this time many times over.
        pollfd writable{fd, POLLOUT, 0};
        if (poll(&writable, 1, 250) == 0) {
            break;
        }
    }
    EXPECT_LT(sent, kUnbounded);
}

TEST_F(FaultTest, TrickledBytesStillMakeWholePackets) {
    const std::string text(100, 't');
    m_client.Send(Packet(1, kOpen, "DO trickle 5; send " + text + "\n"));
    // One byte per write, 5 ms apart: the first receive cannot hold the whole packet.
    const Bytes first = m_client.ReadSome();
    EXPECT_LT(first.size(), 128u);
    const Bytes rest = m_client.ReadBytes(128 - first.size());
    const Bytes packet = Concat({first, rest});
    EXPECT_TRUE(IsServerPacket(packet, 1, kData));
    EXPECT_EQ(Body(packet), text);
}

TEST(Trickle, SettingAppliesToEveryLinkFromItsLoginReply) {
    TestServer server("trickle = yes\n[account alice]\npassword = secret\n");
    WireClient client(server.Port());
    EXPECT_EQ(client.Login("alice", kSecretScrambled), 1u);
    client.Send(Packet(1, kOpen, "ECHO\n" + FillPattern(60000)));
    ExpectNext(client, 1, kData, FillPattern(60000));
}

TEST_F(FaultTest, ClosePurgesWhatIsStillQueuedForTheChannel) {
    // Slow writes keep the first echo on the wire while the rest waits in the queue; the client's
    // close then takes the waiting echoes away, and only the first arrives, whole.
    m_client.Send(Packet(1, kOpen, "DO trickle 10\n"));
    ASSERT_TRUE(m_server.WaitForLog("writes one byte at a time"));
    m_client.Send(
        Concat({Packet(2, kOpen, "ECHO\nfirst"), Packet(2, kData, "second"), Packet(2, kData, "third")}));
    const Bytes first = Packet(2, kData, "first");
    Bytes arrived = m_client.ReadBytes(1);
    m_client.Send(Packet(2, kClose));
    const Bytes rest = m_client.ReadBytes(first.size() - 1);
    arrived.insert(arrived.end(), rest.begin(), rest.end());
    EXPECT_EQ(arrived, first);
    m_client.Send(Packet(3, kOpen, "ECHO\nm"));
    ExpectNext(m_client, 3, kData, "m");
}

} // namespace
} // namespace vxaccel::test
