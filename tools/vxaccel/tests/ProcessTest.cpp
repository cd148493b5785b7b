// The real program, started with a configuration file as the other tests of the system start it.
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_child_process.h"
#include "tools/vxaccel/tests/HttpExchange.h"
#include "tools/vxaccel/tests/WireClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace vxaccel::test {
namespace {

using vxtest::AccelServer;

TEST(Process, ServesFromItsConfigurationFileAndStopsOnSigterm) {
    AccelServer server(R"(# the program's own configuration
authenticate = yes
[account alice]
password = secret
[script greet]
send Hello from the process
close
)");
    const std::uint16_t port = server.Port();
    ASSERT_NE(port, 0) << server.ErrorOutput();
    {
        WireClient client(port);
        ASSERT_EQ(client.Login("alice", kSecretScrambled), 1u);
        client.Send(Packet(1, kOpen, "SCRIPT greet\n"));
        ExpectNext(client, 1, kData, "Hello from the process");
        ExpectNext(client, 1, kClose, "");
        ExpectEcho(client, 2, "echo by default");
    }
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_NE(server.Output().find("vxaccel listening on 127.0.0.1:" + std::to_string(port)),
              std::string::npos);
    const std::string log = server.ErrorOutput();
    EXPECT_NE(log.find("login \"alice\": status 1"), std::string::npos) << log;
    EXPECT_NE(log.find("link 1 channel 1 open: SCRIPT greet"), std::string::npos) << log;
    EXPECT_NE(log.find("link 1 channel 1 closed by the server"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The port file names every listener, and the statistics file gets a line per request and per link.
TEST(Process, WritesItsPortsAndStatistics) {
    const std::filesystem::path folder = std::filesystem::path(vxtest::StateRoot()) / "vxaccel-files";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "vxaccel.conf") << "authenticate = no\nallow_origins = 127.0.0.1:1\n";
    vxtest::ChildProcess server({vxtest::BinDir() + "/vxaccel", "--config",
                                 (folder / "vxaccel.conf").string(), "--port-file",
                                 (folder / "ports").string(), "--stats-file", (folder / "stats").string()});
    ASSERT_TRUE(server.WaitForFile(folder / "ports")) << server.ErrorOutput();
    std::istringstream ports(ReadFile(folder / "ports"));
    std::uint16_t http = 0, pop3 = 0, smtp = 0;
    ports >> http >> pop3 >> smtp;
    ASSERT_TRUE(http && pop3 && smtp) << ports.str();
    {
        WireClient client(http);
        EXPECT_EQ(Exchange(client, Get("http://127.0.0.1:2/")).status, 403);
        for (const std::uint16_t port : {pop3, smtp}) {
            WireClient other(port);
            ExpectEcho(other, 1, "served on " + std::to_string(port));
        }
    }
    EXPECT_EQ(server.Stop(), 0);
    for (const auto& [port, name] :
         {std::pair{http, "HTTP"}, std::pair{pop3, "POP3"}, std::pair{smtp, "SMTP"}}) {
        EXPECT_NE(server.Output().find(":" + std::to_string(port) + " (" + name + ")"), std::string::npos)
            << server.Output();
    }
    const std::string stats = ReadFile(folder / "stats");
    EXPECT_NE(
        stats.find(
            "request link=1 channel=1 user=\"\" method=\"GET\" url=\"http://127.0.0.1:2/\" status=403 "),
        std::string::npos)
        << stats;
    for (const char* protocol : {"HTTP", "POP3", "SMTP"}) {
        EXPECT_NE(stats.find(std::string(" protocol=") + protocol + " "), std::string::npos) << stats;
    }
}

TEST(Process, BadConfigurationStopsTheProgramWithTheLine) {
    AccelServer server("authenticate = yes\nport = many\n");
    EXPECT_EQ(server.Port(), 0);
    EXPECT_EQ(server.Stop(), 2);
    EXPECT_NE(server.ErrorOutput().find("line 2: bad number \"many\""), std::string::npos)
        << server.ErrorOutput();
}

TEST(Process, UnknownDefaultModeIsAConfigurationError) {
    AccelServer server("default_mode = SCRIPT nowhere\n");
    EXPECT_EQ(server.Port(), 0);
    EXPECT_EQ(server.Stop(), 2);
    EXPECT_NE(server.ErrorOutput().find("default_mode: no script \"nowhere\""), std::string::npos)
        << server.ErrorOutput();
}

// The server alone runs with a low descriptor limit (set by the util-linux wrapper), and a crowd of
// clients takes every descriptor it has. About half of the limit goes to the server's own loops: each
// handler thread's loop and libcurl multi handle hold five.
TEST(Process, PausesAcceptingAtTheDescriptorLimitAndServesOnceDescriptorsFree) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the undefined-behaviour sanitizer checks a virtual call it has not seen before "
                    "through a pipe, so a program built with it fails such a check once it is out of "
                    "descriptors (the first error_code comparison or message at the limit); "
                    "the thread-sanitizer build runs this test";
#endif
    AccelServer server("authenticate = no\n", {"--log"}, {"prlimit", "--nofile=64", "--"});
    const std::uint16_t port = server.Port();
    ASSERT_NE(port, 0) << server.ErrorOutput();
    constexpr std::size_t kCrowd = 48;
    std::vector<std::unique_ptr<WireClient>> crowd;
    for (std::size_t i = 0; i < kCrowd; ++i) {
        crowd.push_back(std::make_unique<WireClient>(port));
    }
    ASSERT_TRUE(server.WaitForLog("accept failed"));
    // Links already accepted are served meanwhile (and a server that kept trying to accept would
    // do so at least once for each of these round trips).
    WireClient& first = *crowd.front();
    first.Send(Packet(1, kOpen, "ECHO\n"));
    for (int round = 0; round < 200; ++round) {
        first.Send(Packet(1, kData, "round " + std::to_string(round)));
        ExpectNext(first, 1, kData, "round " + std::to_string(round));
    }
    WireClient good(port);
    good.Send(Packet(1, kOpen, "ECHO\nserved"));
    crowd.clear();
    ExpectNext(good, 1, kData, "served");
    EXPECT_EQ(server.Stop(), 0);

    // One line when accepting pauses and one when it resumes, not one per attempt: a pause may come
    // again while the crowd's links end, but at most once per link.
    std::istringstream log(server.ErrorOutput());
    std::size_t acceptLines = 0;
    for (std::string line; std::getline(log, line);) {
        acceptLines += line.find("accept") != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(acceptLines, 2u);
    EXPECT_LE(acceptLines, 2 * (kCrowd + 1));
}

} // namespace
} // namespace vxaccel::test
