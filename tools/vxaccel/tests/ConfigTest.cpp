/*
 * Runs configuration texts through ParseConfig and a line of steps through ParseInlineScript, and
 * compares what comes out field by field. One long text sets values that differ from the defaults,
 * the empty text shows the defaults themselves, and a table pairs bad texts with a part of the
 * ConfigError each must raise. The script tests at the end cover arguments, escapes and the fill
 * pattern. The texts are literals in the tests, so the cases share no state and can run in any
 * order.
 */
#include "tools/vxaccel/Config.h"
#include "tools/vxaccel/ConfigError.h"

#include <gtest/gtest.h>

namespace vxaccel {
namespace {

TEST(Config, ReadsEverySetting) {
    // In a raw string the backslashes reach the parser as written, so it is the parser that turns
    // \x20 into a space and \r\n into a line end.
    const Config config = ParseConfig(R"(# a comment
listen = 127.0.0.2
port = 4100
authenticate = no
scramble_key = abcdefgh ijklmnop
login = message 0x86000009 Service\x20stopped
default_mode = SCRIPT greet
trickle = 5
log = yes
login_timeout_ms = 1500
idle_timeout_ms = 0
send_queue_limit = 65536
max_channels = 8
max_login_names = 0
pop3_port = 4110
smtp_port = 4125
pop3_default_mode = DO send +OK; close
smtp_default_mode = ECHO
allow_origins = 127.0.0.1:8080, [::1]:8080 origin.test
allow_mail_hosts = mail.test:110 10.0.0.0/8
mail_drop_after = 4096
origin_connect_timeout_ms = 250
max_request_body = 1000
compress_limit = 2000
channel_queue_limit = 3000
workers = 3
handler_threads = 5

[account alice]
password = s3cret # not a comment
[account bob smith]
password =
login = 5; close ;check

[script greet]
send Hello\r\n
  close bye

[fault /drop/*]
drop 1000
[fault /late]
stall 0
late too\x20late
)");
    EXPECT_EQ(config.listen, "127.0.0.2");
    EXPECT_EQ(config.port, 4100);
    EXPECT_FALSE(config.authenticate);
    // The space inside the value is kept, and it counts towards the 17 characters a key must have.
    EXPECT_EQ(config.scrambleKey, "abcdefgh ijklmnop");
    ASSERT_EQ(config.login.size(), 1u);
    EXPECT_EQ(config.login[0].kind, LoginRule::Kind::Message);
    // The code is given in hex above the largest signed 32-bit value and must wrap rather than be
    // refused: 0x86000009 is 2248146953, which is stored as -2046820343.
    EXPECT_EQ(config.login[0].code, static_cast<std::int32_t>(0x86000009));
    EXPECT_EQ(config.login[0].text, "Service stopped");
    EXPECT_EQ(config.defaultMode, "SCRIPT greet");
    EXPECT_EQ(config.trickleMs, 5u);
    EXPECT_TRUE(config.log);
    EXPECT_EQ(config.loginTimeoutMs, 1500u);
    // Zero is an accepted value here and does not fall back to the default.
    EXPECT_EQ(config.idleTimeoutMs, 0u);
    EXPECT_EQ(config.sendQueueLimit, 65536u);
    EXPECT_EQ(config.maxChannels, 8u);
    EXPECT_EQ(config.maxLoginNames, 0u);
    ASSERT_EQ(config.accounts.size(), 2u);
    // A # starts a comment at the beginning of a line; behind a value it belongs to the value, so
    // passwords may contain it.
    EXPECT_EQ(config.accounts.at("alice").password, "s3cret # not a comment");
    // An account without login rules of its own keeps an empty list; the global rule set above is
    // not copied into it.
    EXPECT_TRUE(config.accounts.at("alice").login.empty());
    // An empty password is a password that was given. Leaving the key out is an error, as the
    // table of bad texts shows.
    EXPECT_EQ(config.accounts.at("bob smith").password, "");
    const LoginRules& bob = config.accounts.at("bob smith").login;
    // Rules keep their order, and blanks on either side of a semicolon are dropped.
    ASSERT_EQ(bob.size(), 3u);
    EXPECT_EQ(bob[0].kind, LoginRule::Kind::Status);
    EXPECT_EQ(bob[0].status, 5u);
    EXPECT_EQ(bob[1].kind, LoginRule::Kind::Close);
    EXPECT_EQ(bob[2].kind, LoginRule::Kind::Check);
    const Script& greet = config.scripts.at("greet");
    // In a section each line is one step, and the indentation before close does not matter.
    ASSERT_EQ(greet.size(), 2u);
    EXPECT_EQ(greet[0].op, ScriptStep::Op::Send);
    EXPECT_EQ(greet[0].text, "Hello\r\n");
    EXPECT_EQ(greet[1].op, ScriptStep::Op::Close);
    EXPECT_EQ(greet[1].text, "bye");

    EXPECT_EQ(config.Port(Protocol::Http), 4100);
    EXPECT_EQ(config.Port(Protocol::Pop3), 4110);
    EXPECT_EQ(config.Port(Protocol::Smtp), 4125);
    EXPECT_EQ(config.DefaultMode(Protocol::Http), "SCRIPT greet");
    EXPECT_EQ(config.DefaultMode(Protocol::Pop3), "DO send +OK; close");
    EXPECT_EQ(config.DefaultMode(Protocol::Smtp), "ECHO");
    // Text gives the list back as it was written, with its mix of commas and spaces.
    EXPECT_EQ(config.allowOrigins.Text(), "127.0.0.1:8080, [::1]:8080 origin.test");
    EXPECT_EQ(config.allowMailHosts.Text(), "mail.test:110 10.0.0.0/8");
    EXPECT_EQ(config.mailDropAfter, 4096u);
    EXPECT_EQ(config.originConnectTimeoutMs, 250u);
    EXPECT_EQ(config.maxRequestBody, 1000u);
    EXPECT_EQ(config.compressLimit, 2000u);
    EXPECT_EQ(config.channelQueueLimit, 3000u);
    EXPECT_EQ(config.workers, 3u);
    EXPECT_EQ(config.handlerThreads, 5u);
    ASSERT_EQ(config.faults.size(), 2u);
    EXPECT_EQ(config.faults[0].path, "/drop/*");
    EXPECT_EQ(config.faults[0].dropAfter, 1000u);
    // A fault that was not asked for has no value. That differs from the stall of 0 in the second
    // section, which is a real setting.
    EXPECT_FALSE(config.faults[0].stallAfter);
    EXPECT_TRUE(config.faults[0].Matches("/drop/any/thing"));
    EXPECT_FALSE(config.faults[0].Matches("/drop"));
    EXPECT_EQ(config.faults[1].stallAfter, 0u);
    EXPECT_EQ(config.faults[1].late, "too late");
    EXPECT_TRUE(config.faults[1].Matches("/late"));
    EXPECT_FALSE(config.faults[1].Matches("/later"));
}

TEST(Config, DefaultsServeHttpWithAuthenticationOn) {
    const Config config = ParseConfig("");
    EXPECT_EQ(config.listen, "127.0.0.1");
    EXPECT_EQ(config.port, 0);
    EXPECT_TRUE(config.authenticate);
    EXPECT_EQ(config.scrambleKey, "Velorix Scrambler");
    // With no login line there is still one rule, Check, rather than an empty list.
    ASSERT_EQ(config.login.size(), 1u);
    EXPECT_EQ(config.login[0].kind, LoginRule::Kind::Check);
    EXPECT_EQ(config.defaultMode, "HTTP");
    // The mail listeners relay to mail servers on this machine only.
    EXPECT_EQ(config.pop3DefaultMode, "POP3");
    EXPECT_EQ(config.smtpDefaultMode, "SMTP");
    EXPECT_EQ(config.allowMailHosts.Text(), OriginAllowList::Loopback().Text());
    // This and the trickle setting are off unless asked for.
    EXPECT_FALSE(config.mailDropAfter);
    EXPECT_FALSE(config.trickleMs);
    // Links idle for long in real use; the limits leave room for many channels and logins.
    EXPECT_EQ(config.loginTimeoutMs, 30'000u);
    // Half an hour in milliseconds.
    EXPECT_EQ(config.idleTimeoutMs, 1'800'000u);
    EXPECT_EQ(config.sendQueueLimit, 1u << 20);
    EXPECT_EQ(config.maxChannels, 256u);
    EXPECT_EQ(config.maxLoginNames, 10'000u);
    // Loopback origins only, and bodies compressed up to 8 MiB.
    EXPECT_EQ(config.allowOrigins.Text(), "127.0.0.0/8 ::1 localhost");
    EXPECT_EQ(config.compressLimit, 8u << 20);
    EXPECT_EQ(config.maxRequestBody, 64u << 20);
    EXPECT_TRUE(config.faults.empty());
}

struct BadConfig {
    // A whole configuration text, wrong in one place.
    std::string text;
    std::string message; // part of the error
};

// googletest finds this by argument lookup and uses it to describe the case in its output.
void PrintTo(const BadConfig& c, std::ostream* out) {
    *out << c.message;
}

class ConfigErrors : public testing::TestWithParam<BadConfig> {};

TEST_P(ConfigErrors, NameTheLineAndTheProblem) {
    try {
        ParseConfig(GetParam().text);
        // Reached only when nothing was thrown. An exception of another type is not caught below
        // and fails the test as well.
        FAIL() << "accepted " << GetParam().text;
    } catch (const ConfigError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigErrors,
    testing::Values(
        BadConfig{"port = 70000", "line 1: bad number"}, BadConfig{"\nport = x", "line 2: bad number"},
        BadConfig{"colour = blue", "unknown key \"colour\""},
        BadConfig{"listen 127.0.0.1", "expected key = value"},
        BadConfig{"authenticate = maybe", "expected yes or no"},
        BadConfig{"scramble_key = short", "17 characters"}, BadConfig{"idle_timeout_ms = -1", "bad number"},
        BadConfig{"login_timeout_ms = 4294967296", "bad number"},
        BadConfig{"send_queue_limit = 2000000000", "bad number"},
        BadConfig{"max_channels = many", "bad number"}, BadConfig{"login = sometimes", "login must be"},
        BadConfig{"login = message", "bad number"}, BadConfig{"login = 2;", "login must be"},
        BadConfig{"login = silent now", "login must be"}, BadConfig{"[account alice", "without ]"},
        BadConfig{"[user alice]", "expected [account NAME]"},
        BadConfig{"[account alice]\nlogin = 2", "account \"alice\" has no password"},
        BadConfig{"[account a]\npassword = x\n[account a]\npassword = y",
                  "line 3: account \"a\" given twice"},
        BadConfig{"[account a]\ncolour = red", "unknown account key"},
        BadConfig{"[script s]\njump 3", "line 2: unknown script step \"jump\""},
        BadConfig{"[script s]\nsend", "send needs a text"},
        BadConfig{"[script s]\nsend a\\qb", "unknown escape \\q"},
        BadConfig{"[script s]\nsend a\\x4", "short \\x escape"},
        BadConfig{"[script s]\nwait_close now", "takes no argument"},
        BadConfig{"[script s]\ndrop 65480", "bad number"},
        BadConfig{"[script s]\nfill 100000000", "bad number"},
        BadConfig{"[script s]\nmessage", "needs a code"},
        BadConfig{"[script s]\nmessage -2147483649", "bad number"},
        BadConfig{"pop3_port = 65536", "bad number"}, BadConfig{"workers = 0", "workers must be at least 1"},
        BadConfig{"handler_threads = 0", "handler_threads must be at least 1"},
        BadConfig{"handler_threads = 65", "bad number"},
        BadConfig{"allow_origins = 127.0.0.1/40", "allow_origins: a bad prefix length"},
        BadConfig{"allow_mail_hosts = mail.test:0", "allow_mail_hosts: port 0"},
        BadConfig{"mail_drop_after = soon", "bad number"},
        BadConfig{"compress_limit = 2000000000", "bad number"},
        BadConfig{"[fault drop]", "must start with /"}, BadConfig{"[fault /x]\ndrop", "drop needs a number"},
        BadConfig{"[fault /x]\nlate", "late needs a text"}, BadConfig{"[fault /x]\nstall soon", "bad number"},
        BadConfig{"[fault /x]\ndelay 5", "unknown fault \"delay\""}));

TEST(ScriptSteps, ReadArgumentsAndEscapes) {
    // After the compiler has halved the backslashes, the first step reads a\x3bb\\. The hex escape
    // takes exactly two digits, so 3b becomes a semicolon and the next b stays a letter. Steps are
    // split before that semicolon exists, so it does not end the step.
    const Script script = ParseInlineScript("send a\\x3bb\\\\; fill 10;expect 3; wait_close; sleep 20; "
                                            "close; late x; message -5 Gone\\n; drop 7; "
                                            "stop_reading; trickle; trickle 3; malformed 4294967295;");
    // The semicolon at the end adds no empty step.
    ASSERT_EQ(script.size(), 13u);
    using Op = ScriptStep::Op;
    EXPECT_EQ(script[0].op, Op::Send);
    EXPECT_EQ(script[0].text, "a;b\\");
    EXPECT_EQ(script[1].number, 10u);
    EXPECT_EQ(script[2].op, Op::Expect);
    EXPECT_EQ(script[3].op, Op::WaitClose);
    EXPECT_EQ(script[4].number, 20u);
    EXPECT_EQ(script[5].op, Op::Close);
    EXPECT_EQ(script[5].text, "");
    EXPECT_EQ(script[6].op, Op::Late);
    EXPECT_EQ(script[7].code, -5);
    EXPECT_EQ(script[7].text, "Gone\n");
    EXPECT_EQ(script[8].op, Op::Drop);
    EXPECT_EQ(script[9].op, Op::StopReading);
    // A trickle without a number is stored as 0.
    EXPECT_EQ(script[10].number, 0u);
    EXPECT_EQ(script[11].number, 3u);
    // The largest unsigned 32-bit value must survive unchanged.
    EXPECT_EQ(script[12].number, 4294967295u);
}

TEST(ScriptSteps, FillPatternRepeatsEvery251Bytes) {
    const std::string bytes = FillPattern(600);
    ASSERT_EQ(bytes.size(), 600u);
    EXPECT_EQ(bytes[0], 0);
    // The cast is needed where char is signed, as 250 would read as -6.
    EXPECT_EQ(static_cast<unsigned char>(bytes[250]), 250);
    EXPECT_EQ(bytes[251], 0);
    // Two full runs take 502 bytes, so the last byte is 97.
    EXPECT_EQ(bytes[599], static_cast<char>(599 % 251));
}

} // namespace
} // namespace vxaccel
