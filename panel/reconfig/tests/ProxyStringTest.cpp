/*
 * Checks both directions of a proxy server string: BuildProxyString puts the local proxy into the
 * http entry and keeps the other protocols, and ParseHttpProxy reads host and port back from that
 * entry.
 */
#include "panel/reconfig/ProxyString.h"

#include <gtest/gtest.h>

namespace {

// A bare "A:80" serves all protocols, so it is spread over named entries and http alone is
// redirected. Entry names match by case: "HTTP=A:80" counts as a bare address and is copied whole.
TEST(ProxyString, OnlyHttpGoesThroughTheLocalProxy) {
    const struct {
        DWORD enable;
        const char* server;
        const char* expected;
    } cases[] = {
        {0, "A:80", "http=localhost:8080"},
        {1, "", "http=localhost:8080"},
        {1, "http=A:80;ftp=B:21", "http=localhost:8080;ftp=B:21"},
        {1, "ftp=B:21;http=A:80", "ftp=B:21;http=localhost:8080"},
        {1, "http=A:80", "http=localhost:8080"},
        {1, "ftp=B:21", "ftp=B:21;http=localhost:8080"},
        {1, "socks=S:1080", "socks=S:1080;http=localhost:8080"},
        {1, "A:80", "ftp=A:80;gopher=A:80;http=localhost:8080;https=A:80;socks=A:80"},
        {1, "HTTP=A:80",
         "ftp=HTTP=A:80;gopher=HTTP=A:80;http=localhost:8080;https=HTTP=A:80;socks=HTTP=A:80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildProxyString(c.enable, c.server, "localhost", 8080), c.expected) << c.server;
}

TEST(ProxyString, TheHttpEntryGivesHostAndPort) {
    const struct {
        DWORD enable;
        const char* server;
        const char* host;
        DWORD port;
    } cases[] = {
        {1, "http=localhost:8080", "localhost", 8080},
        {1, "ftp=B:21;http=localhost:8080", "localhost", 8080},
        {1, "http=A:80;ftp=B:21", "A", 80},
        {1, "http=A", "A", 0},
        {0, "http=localhost:8080", "", 0},
        {1, "A:80", "", 0},
        {1, "HTTP=localhost:8080", "", 0},
        {1, "", "", 0},
    };
    for (const auto& c : cases) {
        // Junk in both outputs proves that a row expecting "" and 0 had them cleared by the call.
        CString host = "stale";
        DWORD port = 7;
        ParseHttpProxy(c.enable, c.server, host, port);
        EXPECT_EQ(host, c.host) << c.server;
        EXPECT_EQ(port, c.port) << c.server;
    }
}

} // namespace
