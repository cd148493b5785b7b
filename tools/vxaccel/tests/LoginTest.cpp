// Logins over real loopback links: every status of the reply, refusals that end the link, and the
// faults a login can be given.
#include "tools/vxaccel/tests/TestServer.h"
#include "tools/vxaccel/tests/WireClient.h"

#include <gtest/gtest.h>

namespace vxaccel::test {
namespace {

// A login line is a list of rules separated by semicolons, taken one per login, and the last one
// stays in force. An account without such a line, like alice here, has its password checked.
constexpr std::string_view kAccounts = R"(
authenticate = yes
[account alice]
password = secret
[account slow]
password = x
login = 2
[account unconfigured]
password = x
login = 5
[account refused]
password = x
login = 6
[account odd]
password = x
login = 9
[account quiet]
password = x
login = silent
[account stopped]
password = x
login = message 0x86000009 Service stopped
[account retry]
password = secret
login = 2; close; check
)";

struct LoginCase {
    std::string user;
    std::string password; // as sent
    // Status 1 accepts the login and leaves the link open. With any other status in the table the
    // link ends after the reply.
    std::uint32_t status;
};

void PrintTo(const LoginCase& c, std::ostream* out) {
    *out << c.user << " status " << c.status;
}

class LoginStatus : public testing::TestWithParam<LoginCase> {};

// Both branches look at what follows the reply: an echo as the very next packet, or the end of the
// link with nothing before it. A second reply would fail either one.
TEST_P(LoginStatus, IsRepliedOnceAndARefusalEndsTheLink) {
    TestServer server(kAccounts);
    WireClient client(server.Port());
    const auto& c = GetParam();
    EXPECT_EQ(client.Login(c.user, c.password), c.status);
    if (c.status == 1) {
        ExpectEcho(client, 1, "after the login");
    } else {
        EXPECT_TRUE(client.ReadToEnd().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LoginStatus,
                         testing::Values(LoginCase{"alice", kSecretScrambled, 1},
                                         // The password as typed, not scrambled, is wrong.
                                         LoginCase{"alice", "secret", 3},
                                         LoginCase{"alice", "\x25\x65\x0f\x1d\x17", 3},
                                         LoginCase{"nobody", kSecretScrambled, 3}, LoginCase{"", "", 3},
                                         // Accounts with a fixed reply, whatever the password.
                                         LoginCase{"slow", "", 2}, LoginCase{"unconfigured", "", 5},
                                         LoginCase{"refused", "", 6}, LoginCase{"odd", "", 9}));

// The scrambled form depends on the key: 's' is 0x73, and XORed with 'A', 0x41, it gives the 0x32
// that starts withA. The bytes made with the default key are therefore a wrong password here. Each
// attempt needs its own client, since the refusal ends the first link.
TEST(Login, ScrambleKeyIsASetting) {
    TestServer rekeyed("scramble_key = AAAAAAAAAAAAAAAAA\n[account alice]\npassword = secret\n");
    // "secret" with every byte XORed with 'A'.
    const std::string withA = "\x32\x24\x22\x33\x24\x35";
    WireClient refused(rekeyed.Port());
    EXPECT_EQ(refused.Login("alice", kSecretScrambled), 3u);
    WireClient accepted(rekeyed.Port());
    EXPECT_EQ(accepted.Login("alice", withA), 1u);
}

TEST(Login, UnansweredLoginGetsNoReplyAtAll) {
    TestServer server(kAccounts);
    WireClient client(server.Port());
    client.Send(LoginPacket("quiet", ""));
    // Waiting for the log line puts the open below after the handling of the login, so it meets a
    // link that is already silent.
    ASSERT_TRUE(server.WaitForLog("login \"quiet\": no reply"));
    // Packets sent meanwhile are not served either.
    client.Send(Packet(1, kOpen, "ECHO\nignored"));
    // Nothing the server sends would end the wait, so the client ends its own side before it reads
    // to the end. The empty result then covers the login and the open alike.
    client.ShutdownWrite();
    EXPECT_TRUE(client.ReadToEnd().empty());
}

TEST(Login, ServerMessageInsteadOfTheReply) {
    TestServer server(kAccounts);
    WireClient client(server.Port());
    client.Send(LoginPacket("stopped", ""));
    // The message comes on channel 0. Its body holds the code at byte 28, the text length at byte
    // 32 and then the text, hence substr(8); "Service stopped" is 15 bytes long.
    const Bytes message = client.Next();
    EXPECT_TRUE(IsServerPacket(message, 0, kServerMessage));
    EXPECT_EQ(Word(message, 28), 0x86000009u);
    EXPECT_EQ(Word(message, 32), 15u);
    EXPECT_EQ(Body(message).substr(8), "Service stopped");
    EXPECT_TRUE(client.ReadToEnd().empty());
}

// The account's rules are "2; close; check", and their position is kept by the server across
// links. Login 1 gets status 2, login 2 gets the bare end of the link, and logins 3 and 4 are both
// checked.
TEST(Login, SuccessiveLoginsFollowTheRulesInTurn) {
    TestServer server(kAccounts);
    {
        WireClient first(server.Port());
        EXPECT_EQ(first.Login("retry", kSecretScrambled), 2u);
        EXPECT_TRUE(first.ReadToEnd().empty());
    }
    {
        // The link ends without any reply.
        WireClient second(server.Port());
        second.Send(LoginPacket("retry", kSecretScrambled));
        EXPECT_TRUE(second.ReadToEnd().empty());
    }
    // c_str() gives both list entries the same type. The copy into a string stops at a zero byte,
    // so the scrambled password must not contain one.
    for (const std::string password : {"wrong", kSecretScrambled.c_str()}) {
        WireClient later(server.Port());
        EXPECT_EQ(later.Login("retry", password), password == "wrong" ? 3u : 1u);
    }
}

TEST(Login, NamesOutsideTheAccountsAreCountedInABoundedTable) {
    // The login line stands before the first account, so it is the rule for names that have no
    // account and for retry, which has no login line of its own.
    TestServer server("max_login_names = 2\nlogin = 2; check\n[account retry]\npassword = secret\n");
    const auto login = [&](std::string_view user) {
        WireClient client(server.Port());
        return client.Login(user, kSecretScrambled);
    };
    EXPECT_EQ(login("retry"), 2u);
    for (const std::string_view user : {"a", "b", "c"}) {
        EXPECT_EQ(login(user), 2u) << user;
    }
    // The account's count stays whatever other names come; of the others, the least recently tried
    // is forgotten and starts over.
    EXPECT_EQ(login("retry"), 1u);
    // With room for two names, a, b, c leaves b and c. The second try of c is checked and gets 3,
    // as c has no account. Then a pushes out b and starts over with 2, b pushes out c and starts
    // over with 2, and a, still held, is checked and gets 3.
    EXPECT_EQ(login("c"), 3u);
    EXPECT_EQ(login("a"), 2u);
    EXPECT_EQ(login("b"), 2u);
    EXPECT_EQ(login("a"), 3u);
}

struct NameLength {
    std::size_t length;
    std::uint32_t status; // of a first login under the rules "2; check"
};

void PrintTo(const NameLength& c, std::ostream* out) {
    *out << c.length << " bytes";
}

class UserNameLength : public testing::TestWithParam<NameLength> {};

// The first rule would answer 2 to any name, so a 3 can only come from the length check. 1024
// bytes is the longest name that still reaches the rules, and the log gives the length in place of
// the name.
TEST_P(UserNameLength, BeyondTheLimitIsRefusedWhateverTheRules) {
    TestServer server("login = 2; check\n");
    WireClient client(server.Port());
    EXPECT_EQ(client.Login(std::string(GetParam().length, 'u'), ""), GetParam().status);
    if (GetParam().status == 3) {
        EXPECT_TRUE(server.WaitForLog("login with a user name of " + std::to_string(GetParam().length) +
                                      " bytes: status 3"));
        EXPECT_TRUE(client.ReadToEnd().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UserNameLength,
                         testing::Values(NameLength{1024, 2}, NameLength{1025, 3}, NameLength{65000, 3}));

// The accounts are set up with authenticate = yes, so a channel cannot be opened before a login.
// The link ends without a close packet for the channel.
TEST(Login, FirstPacketOtherThanALoginEndsTheLink) {
    TestServer server(kAccounts);
    WireClient client(server.Port());
    client.Send(Packet(1, kOpen, "ECHO\nhello"));
    EXPECT_TRUE(client.ReadToEnd().empty());
    EXPECT_TRUE(server.WaitForLog("the first packet is not a login request"));
}

TEST(Login, MalformedRequestIsRefused) {
    TestServer server(kAccounts);
    // User length beyond the body; lengths short of the body; a missing terminator.
    Bytes longUser = LoginPacket("alice", kSecretScrambled);
    // The body starts at byte 28 with the user length, whose low byte comes first.
    longUser[28] = 200;
    Bytes trailing = LoginPacket("alice", kSecretScrambled);
    trailing.push_back(0);
    // The total size grows with the added byte, so the header stays correct and the request fails
    // as a login, with a reply, and not as a malformed header. The total is small enough that the
    // low byte does not overflow.
    trailing[12] += 1;
    Bytes unterminated = LoginPacket("alice", kSecretScrambled);
    // The index skips the 28-byte header, the 4-byte user length and the five letters of "alice",
    // which leads to the byte that ends the name.
    unterminated[28 + 4 + 5] = 'x';
    for (const Bytes& request : {longUser, trailing, unterminated}) {
        WireClient client(server.Port());
        client.Send(request);
        const Bytes reply = client.Next();
        EXPECT_TRUE(IsServerPacket(reply, 0, kLoginReply));
        EXPECT_EQ(Word(reply, 28), 3u);
        EXPECT_TRUE(client.ReadToEnd().empty());
    }
}

// The first packet may be an open or a login here. No account exists, so "anyone" would get status
// 3 if logins were checked.
TEST(Login, WithoutAuthenticationChannelsNeedNoLoginAndALoginIsAccepted) {
    TestServer server("authenticate = no\n");
    WireClient direct(server.Port());
    ExpectEcho(direct, 1, "no login");

    WireClient loggingIn(server.Port());
    EXPECT_EQ(loggingIn.Login("anyone", "anything"), 1u);
    ExpectEcho(loggingIn, 1, "logged in");
}

// The repeated request must neither be answered nor end the link.
TEST(Login, ASecondLoginOnTheLinkIsNotAnswered) {
    TestServer server(kAccounts);
    WireClient client(server.Port());
    ASSERT_EQ(client.Login("alice", kSecretScrambled), 1u);
    client.Send(LoginPacket("alice", kSecretScrambled));
    // The echo is the next packet: no second reply came before it.
    ExpectEcho(client, 1, "marker");
}

} // namespace
} // namespace vxaccel::test
