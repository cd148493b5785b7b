// One listener per protocol: each has its port, and each serves the test modes; channels without a
// mode line go to the listener's own default.
#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/tests/HttpExchange.h"
#include "tools/vxaccel/tests/TestServer.h"

#include <gtest/gtest.h>

#include <set>

namespace vxaccel::test {
namespace {

TEST(Listeners, EachProtocolHasItsPortAndItsDefaultMode) {
    TestServer server(
        "authenticate = no\npop3_default_mode = ECHO\nsmtp_default_mode = DO send 220 ready; close\n");
    const std::set<std::uint16_t> ports{server.Port(Protocol::Http), server.Port(Protocol::Pop3),
                                        server.Port(Protocol::Smtp)};
    EXPECT_EQ(ports.size(), 3u);
    EXPECT_FALSE(ports.contains(0));
    EXPECT_EQ(server.Port(), server.Port(Protocol::Http));

    // The test modes on every listener.
    for (const Protocol protocol : kProtocols) {
        WireClient client(server.Port(protocol));
        ExpectEcho(client, 1, std::string(ProtocolName(protocol)) + " echoes");
    }
    EXPECT_TRUE(server.WaitForLog("open from 127.0.0.1:"));
    EXPECT_TRUE(server.WaitForLog(" to POP3"));

    // Without a mode line: HTTP on the HTTP listener, the configured defaults on the others.
    WireClient http(server.Port(Protocol::Http));
    EXPECT_EQ(Exchange(http, Get("https://127.0.0.1/")).status, 501);
    WireClient pop3(server.Port(Protocol::Pop3));
    pop3.Send(Packet(1, kOpen, "USER alice\r\n"));
    ExpectNext(pop3, 1, kData, "USER alice\r\n");
    WireClient smtp(server.Port(Protocol::Smtp));
    smtp.Send(Packet(1, kOpen, "HOST: 127.0.0.1: 25\r\n"));
    ExpectNext(smtp, 1, kData, "220 ready");
    ExpectNext(smtp, 1, kClose, "");
}

TEST(Listeners, AnUnusableDefaultModeNamesItsKey) {
    try {
        TestServer server("smtp_default_mode = SCRIPT none\n");
        FAIL() << "started";
    } catch (const ConfigError& error) {
        EXPECT_STREQ(error.what(), "smtp_default_mode: no script \"none\"");
    }
}

TEST(Listeners, PortsMayBeFixed) {
    std::uint16_t free = 0;
    {
        TestServer probe("authenticate = no\n");
        free = probe.Port(Protocol::Smtp);
    }
    TestServer server("authenticate = no\nsmtp_port = " + std::to_string(free) + "\n");
    EXPECT_EQ(server.Port(Protocol::Smtp), free);
    WireClient client(free);
    ExpectEcho(client, 1, "fixed");
}

} // namespace
} // namespace vxaccel::test
