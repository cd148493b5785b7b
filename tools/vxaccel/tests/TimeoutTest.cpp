// Links that do not log in in time, and links on which nothing moves for long, end; the times are
// settings, small here.
#include "tests/support/vxtest_eventually.h"
#include "tools/vxaccel/tests/TestServer.h"
#include "tools/vxaccel/tests/WireClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>

namespace vxaccel::test {
namespace {

Bytes Prefix(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// Whether the server has sent something or ended the link, without waiting.
bool HasInput(const WireClient& client) {
    pollfd input{client.Fd(), POLLIN, 0};
    return poll(&input, 1, 0) == 1;
}

struct Unfinished {
    std::string name;
    Bytes sent; // before the client falls silent
};

void PrintTo(const Unfinished& c, std::ostream* out) {
    *out << c.name;
}

class LoginTimeout : public testing::TestWithParam<Unfinished> {};

TEST_P(LoginTimeout, EndsALinkWithoutALogin) {
    TestServer server("login_timeout_ms = 200\n[account quiet]\npassword = x\nlogin = silent\n");
    WireClient client(server.Port());
    client.Send(GetParam().sent);
    EXPECT_TRUE(client.ReadToEnd().empty());
    EXPECT_TRUE(server.WaitForLog("link 1 closed: no login within 200 ms"));
}

INSTANTIATE_TEST_SUITE_P(Table, LoginTimeout,
                         testing::Values(Unfinished{"NothingSent", {}},
                                         Unfinished{"PartOfTheRequest", Prefix(LoginPacket("a", "b"), 9)},
                                         Unfinished{"LoginNeverAnswered", LoginPacket("quiet", "")}),
                         [](const testing::TestParamInfo<Unfinished>& info) { return info.param.name; });

TEST(LoginTimeoutSetting, LeavesLinksThatLoggedIn) {
    TestServer server("login_timeout_ms = 300\n[account alice]\npassword = secret\n");
    WireClient alice(server.Port());
    ASSERT_EQ(alice.Login("alice", kSecretScrambled), 1u);
    // Connected later, so its time-out comes after the one alice's link would have had.
    WireClient late(server.Port());
    EXPECT_TRUE(late.ReadToEnd().empty());
    ExpectEcho(alice, 1, "still served");
}

struct IdleCase {
    std::string name;
    std::string config;
    Bytes sent;
    std::size_t answerBytes; // what the server sends before the link falls idle
};

void PrintTo(const IdleCase& c, std::ostream* out) {
    *out << c.name;
}

class IdleTimeout : public testing::TestWithParam<IdleCase> {};

TEST_P(IdleTimeout, EndsALinkWhereNothingMoves) {
    TestServer server(GetParam().config + "idle_timeout_ms = 200\n[account alice]\npassword = secret\n");
    WireClient client(server.Port());
    client.Send(GetParam().sent);
    EXPECT_EQ(client.ReadBytes(GetParam().answerBytes).size(), GetParam().answerBytes);
    EXPECT_TRUE(client.ReadToEnd().empty());
    EXPECT_TRUE(server.WaitForLog("link 1 closed: idle for 200 ms"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdleTimeout,
    testing::Values(IdleCase{"AfterAnEcho", "authenticate = no\n", Packet(1, kOpen, "ECHO\nabc"), 28 + 3},
                    IdleCase{"AfterALogin", "", LoginPacket("alice", kSecretScrambled), 32},
                    IdleCase{"WhileAChannelWaits", "authenticate = no\n", Packet(1, kOpen, "DO wait_close\n"),
                             0}),
    [](const testing::TestParamInfo<IdleCase>& info) { return info.param.name; });

TEST(IdleTimeoutSetting, CountsFromTheLastPacketEitherWay) {
    TestServer server("authenticate = no\nidle_timeout_ms = 1000\n");
    WireClient busy(server.Port());
    ExpectEcho(busy, 1, "first");
    // Connected later, so it would outlast the busy link if traffic did not count.
    WireClient idle(server.Port());
    std::size_t rounds = 0;
    ASSERT_TRUE(vxtest::Eventually(
        [&] {
            if (HasInput(idle))
                return true;
            busy.Send(Packet(1, kData, "round " + std::to_string(++rounds)));
            ExpectNext(busy, 1, kData, "round " + std::to_string(rounds));
            return false;
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(idle.ReadToEnd().empty());
    ExpectEcho(busy, 2, "still served");
}

TEST(StalledClient, IsEndedByTheIdleTimeout) {
    TestServer server("authenticate = no\nidle_timeout_ms = 200\n");
    WireClient client(server.Port());
    // Far more than the socket buffers hold, and the client reads none of it: the writes stall.
    client.Send(Packet(1, kOpen, "DO fill 67108864\n"));
    EXPECT_TRUE(server.WaitForLog("link 1 closed: idle for 200 ms"));
}

} // namespace
} // namespace vxaccel::test
