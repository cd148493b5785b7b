// The local proxy in Direct Mode as a browser meets it: bin/vxproxy started
// from the registry, real curl (or a hand-written browser) on its HTTP port,
// nginx and the echo origin behind it.

#include "tests/e2e/RawClient.h"
#include "tests/support/vxtest_bodies.h"
#include "tests/support/vxtest_curl.h"
#include "tests/support/vxtest_echo_origin.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_nginx_origin.h"
#include "tests/support/vxtest_proxy_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class DirectMode : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_origin.Port(), 0) << m_origin.Problem();
        ASSERT_NE(m_proxy.Port(), 0) << m_proxy.Problem();
    }

    std::string OriginUrl(std::string_view path) const {
        return "http://" + m_origin.Authority() + std::string(path);
    }

    vxtest::NginxOrigin m_origin;
    vxtest::ProxyHost m_proxy;
};

TEST_F(DirectMode, GetOfA100KBFileComesByteForByte) {
    const std::string file = vxtest::AllByteValues(100 * 1024);
    m_origin.WriteFile("/big.bin", file);

    const vxtest::CurlResult got = vxtest::RunCurl(OriginUrl("/big.bin"), m_proxy.Authority());
    ASSERT_EQ(got.status, 0) << got.error << m_proxy.ErrorOutput();
    EXPECT_EQ(got.httpCode, 200);
    EXPECT_EQ(got.body.size(), file.size());
    EXPECT_TRUE(got.body == file) << "the body differs from the file";
}

TEST_F(DirectMode, PostToTheEchoOriginComesBackByteForByte) {
    vxtest::EchoOrigin echo;
    ASSERT_NE(echo.Port(), 0) << echo.ErrorOutput();
    const std::string body = vxtest::AllByteValues(256 * 1024);

    const vxtest::CurlResult posted =
        vxtest::RunCurl("http://" + echo.Authority() + "/echo", m_proxy.Authority(),
                        {"--data-binary", "@" + vxtest::StoredFile(body)});
    ASSERT_EQ(posted.status, 0) << posted.error << m_proxy.ErrorOutput();
    EXPECT_EQ(posted.httpCode, 200);
    EXPECT_EQ(posted.body.size(), body.size());
    EXPECT_TRUE(posted.body == body) << "the answer differs from the body posted";
}

// The proxy reads the first part before the second is sent, so it must keep
// what came without a line end and finish the line with the next read.
TEST_F(DirectMode, ARequestLineSplitAcrossTwoWritesIsAssembled) {
    const std::string file = vxtest::AllByteValues(5000);
    m_origin.WriteFile("/split/page.bin", file);
    const std::string request = "GET " + OriginUrl("/split/page.bin") +
                                " HTTP/1.1\r\nHost: " + m_origin.Authority() +
                                "\r\nConnection: close\r\n\r\n";

    for (const size_t split : {request.find("/split"), request.find("\r\n") + 1}) {
        SCOPED_TRACE("split after " + std::to_string(split) + " bytes");
        e2e::RawClient browser(m_proxy.Port());
        ASSERT_TRUE(browser.Connected());
        ASSERT_TRUE(browser.Send(request.substr(0, split)));
        ASSERT_TRUE(browser.WaitUntilServerRead());
        ASSERT_TRUE(browser.Send(request.substr(split)));

        const e2e::RawResponse response = browser.ReadResponse();
        ASSERT_TRUE(response.complete) << response.head << m_proxy.ErrorOutput();
        EXPECT_EQ(response.head.substr(0, 12), "HTTP/1.1 200");
        EXPECT_TRUE(response.body == file) << "the body differs from the file";
    }
    EXPECT_TRUE(vxtest::Eventually([&] {
        const std::vector<std::string> lines = m_origin.RequestLines();
        return std::count(lines.begin(), lines.end(), "GET /split/page.bin HTTP/1.0") == 2;
    }));
}

// The proxy request line names the origin; the origin gets its own form,
// without scheme, host, port or user information.
TEST_F(DirectMode, AnAbsoluteFormRequestLineReachesTheOriginInOriginForm) {
    m_origin.WriteFile("/a/b", "b");
    m_origin.WriteFile("/index.html", "index");
    const std::string host = m_origin.Authority();
    const std::string port = std::to_string(m_origin.Port());
    const struct {
        std::string requestLine;
        std::string atOrigin;
    } cases[] = {
        {"GET http://" + host + "/a/b?x=1&y=%20 HTTP/1.1", "GET /a/b?x=1&y=%20 HTTP/1.0"},
        {"GET http://" + host + " HTTP/1.1", "GET / HTTP/1.0"},
        {"GET http://" + host + "/ HTTP/1.0", "GET / HTTP/1.0"},
        {"HEAD http://" + host + "/a/b HTTP/1.1", "HEAD /a/b HTTP/1.0"},
        {"GET http://user:secret@" + host + "/a/b?u HTTP/1.1", "GET /a/b?u HTTP/1.0"},
        {"GET http://localhost:" + port + "/a/b?l HTTP/1.1", "GET /a/b?l HTTP/1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requestLine);
        e2e::RawClient browser(m_proxy.Port());
        ASSERT_TRUE(browser.Connected());
        ASSERT_TRUE(browser.Send(c.requestLine + "\r\nHost: " + host + "\r\nConnection: close\r\n\r\n"));
        const e2e::RawResponse response = browser.ReadResponse();
        EXPECT_EQ(response.head.substr(0, 12), "HTTP/1.1 200") << response.head << m_proxy.ErrorOutput();
        EXPECT_TRUE(m_origin.WaitForRequest(c.atOrigin));
    }
}

// A browser keeps its proxy connection open and sends the next request, for
// another origin, on it: that request must not reach the first origin.
TEST_F(DirectMode, ASecondRequestOnAKeptAliveConnectionDoesNotReachTheFirstOrigin) {
    vxtest::NginxOrigin second;
    ASSERT_NE(second.Port(), 0) << second.Problem();
    m_origin.WriteFile("/first.txt", "first origin");
    m_origin.WriteFile("/second.txt", "the first origin, asked what the second was");
    second.WriteFile("/second.txt", "second origin");

    e2e::RawClient browser(m_proxy.Port());
    ASSERT_TRUE(browser.Connected());
    ASSERT_TRUE(browser.Send("GET " + OriginUrl("/first.txt") + " HTTP/1.1\r\nHost: " + m_origin.Authority() +
                             "\r\nProxy-Connection: keep-alive\r\nConnection: keep-alive\r\n\r\n"));
    const e2e::RawResponse first = browser.ReadResponse();
    ASSERT_TRUE(first.complete) << first.head << m_proxy.ErrorOutput();
    EXPECT_EQ(first.body, "first origin");

    // The proxy may have closed the connection after the first response, or
    // serve the second request from its own origin; both are right.
    if (browser.Send("GET http://" + second.Authority() + "/second.txt HTTP/1.1\r\nHost: " +
                     second.Authority() + "\r\nConnection: close\r\n\r\n")) {
        const e2e::RawResponse answer = browser.ReadResponse();
        if (!answer.head.empty()) {
            EXPECT_EQ(answer.body, "second origin") << answer.head;
            EXPECT_TRUE(second.WaitForRequest("GET /second.txt HTTP/1.0"));
        }
    }
    // A request straight to the first origin, after the proxied ones, marks
    // the end of what it was sent.
    ASSERT_EQ(vxtest::RunCurl(OriginUrl("/first.txt?mark")).status, 0);
    ASSERT_TRUE(m_origin.WaitForRequest("GET /first.txt?mark HTTP/1.1"));
    for (const std::string& line : m_origin.RequestLines())
        EXPECT_EQ(line.find("/second.txt"), std::string::npos) << line;
}

TEST_F(DirectMode, AConnectionGivesAStartedAndAnEndedNotice) {
    m_origin.WriteFile("/page.html", "page");
    const size_t before = m_proxy.Notices().size();

    ASSERT_EQ(vxtest::RunCurl(OriginUrl("/page.html"), m_proxy.Authority()).status, 0);
    ASSERT_TRUE(m_proxy.WaitForNotice("ended http", before)) << m_proxy.Output();
    const std::vector<std::string> notices = m_proxy.Notices();
    const std::vector<std::string> seen(notices.begin() + static_cast<long>(before), notices.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"started http", "ended http"}));
}

TEST_F(DirectMode, SigtermEndsTheHostWithExitZeroWhileAConnectionIsOpen) {
    // A browser that has sent half a request line: its connection waits.
    e2e::RawClient browser(m_proxy.Port());
    ASSERT_TRUE(browser.Connected());
    ASSERT_TRUE(browser.Send("GET " + OriginUrl("/never")));
    ASSERT_TRUE(m_proxy.WaitForNotice("started http"));
    ASSERT_TRUE(browser.WaitUntilServerRead());

    EXPECT_EQ(m_proxy.Stop(), 0) << m_proxy.ErrorOutput();
    EXPECT_EQ(browser.ReadToEnd(), "");
    EXPECT_NE(m_proxy.Output().find("vxproxy stopped"), std::string::npos) << m_proxy.Output();
}

// Without Direct Mode the HTTP port goes through the accelerator server; with
// none to reach, the browser gets the error page and the program an error
// notice, and the origin is never asked.
TEST(WithoutDirectMode, TheHttpPortGoesThroughTheServerOrAnswersWithTheErrorPage) {
    vxtest::NginxOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    vxtest::ProxyHost proxy({"--log"});
    ASSERT_NE(proxy.Port(), 0) << proxy.Problem();
    origin.WriteFile("/page.html", "page");

    const vxtest::CurlResult got =
        vxtest::RunCurl("http://" + origin.Authority() + "/page.html", proxy.Authority());
    EXPECT_EQ(got.status, 0) << got.error;
    EXPECT_EQ(got.httpCode, 404);
    EXPECT_NE(got.body.find("Can't connect to the Torlesk Server."), std::string::npos) << got.body;
    EXPECT_TRUE(proxy.WaitForNotice("error http")) << proxy.Output();
    EXPECT_TRUE(origin.RequestLines().empty());
}

// Without the option, Direct Mode is what the client program would make of
// the registry: both DirectSettings flags set.
TEST(DirectModeFromTheRegistry, NeedsBothFlags) {
    vxtest::NginxOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    origin.WriteFile("/page.html", "page");
    const struct {
        int enabled;
        int exists;
        bool served;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("DirectModeEnabled " + std::to_string(c.enabled) + ", DirectModeExists " +
                     std::to_string(c.exists));
        ASSERT_EQ(vxtest::ImportRegistry("REGEDIT4\r\n\r\n"
                                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\DirectSettings]\r\n"
                                         "\"DirectModeEnabled\"=dword:" +
                                         std::to_string(c.enabled) + "\r\n\"DirectModeExists\"=dword:" +
                                         std::to_string(c.exists) + "\r\n"),
                  "");
        vxtest::ProxyHost proxy({"--log"});
        ASSERT_NE(proxy.Port(), 0) << proxy.Problem();
        const vxtest::CurlResult got =
            vxtest::RunCurl("http://" + origin.Authority() + "/page.html", proxy.Authority());
        EXPECT_EQ(got.status == 0 && got.body == "page", c.served) << got.error << proxy.Output();
    }
}

} // namespace
