// The local proxy through the accelerator server, as a browser meets it:
// bin/vxproxy started from the registry with web acceleration on and Direct
// Mode off, bin/vxaccel as the server, nginx and the echo origin behind it,
// real curl in front. The server's statistics lines say what crossed the
// link.

#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_bodies.h"
#include "tests/support/vxtest_curl.h"
#include "tests/support/vxtest_echo_origin.h"
#include "tests/support/vxtest_modules.h"
#include "tests/support/vxtest_nginx_origin.h"
#include "tests/support/vxtest_proxy_host.h"
#include "tests/support/vxtest_tunnel_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr auto StatsValue = vxtest::AccelServer::StatsValue;

using vxtest::TunnelSettings;

class Tunnel : public testing::Test {
protected:
    // Runs before each test; a fatal failure here makes gtest skip the test body.
    void SetUp() override {
        for (const char* module :
             {"VxPanel.so", "VxHttpProcessor.so", "VxDeflateEngine.so", "VxImageEngine.so"})
            ASSERT_EQ(vxtest::RegisterModule(module), 0) << module;
    }

    // The server with alice's account (and more configuration: global keys,
    // then sections), and the proxy logging in to it with password.
    // wrapper starts the proxy ("env NAME=VALUE").
    void Start(const std::string& moreConfig = {}, const std::string& password = "s3cret",
               std::vector<std::string> wrapper = {}) {
        // moreConfig lands between the global key and the account section, so global keys in it
        // must precede its own sections or they would fall into one of those. The account's
        // password is fixed: the password argument changes only what the proxy presents, which is
        // how a test provokes a refused login.
        m_pServer = std::make_unique<vxtest::AccelServer>("authenticate = yes\n" + moreConfig +
                                                          "\n[account alice]\npassword = s3cret\n");
        ASSERT_NE(m_pServer->Port(), 0) << m_pServer->ErrorOutput();
        // The server has to be up first, because the port it took goes into the proxy's settings.
        m_pProxy = std::make_unique<vxtest::ProxyHost>(std::vector<std::string>{"--log"}, std::move(wrapper),
                                                       TunnelSettings(m_pServer->Port(), password));
        ASSERT_NE(m_pProxy->Port(), 0) << m_pProxy->Problem();
    }

    vxtest::CurlResult Fetch(const std::string& url, const std::vector<std::string>& extra = {}) {
        return vxtest::RunCurl(url, m_pProxy->Authority(), extra);
    }

    // Members are destroyed in reverse order, so the proxy goes before the server it is logged in
    // to.
    std::unique_ptr<vxtest::AccelServer> m_pServer;
    std::unique_ptr<vxtest::ProxyHost> m_pProxy;
};

TEST_F(Tunnel, PagesComeByteForByteWithFewerBytesOnTheLinkThanFromTheOrigin) {
    vxtest::NginxOrigin nginx;
    ASSERT_NE(nginx.Port(), 0) << nginx.Problem();
    vxtest::EchoOrigin echo;
    ASSERT_NE(echo.Port(), 0) << echo.ErrorOutput();
    Start();
    const struct {
        const char* name;
        std::string url;
        std::string body;
        std::vector<std::string> extra;
    } cases[] = {
        {"html", "http://" + nginx.Authority() + "/index.html", vxtest::CompressibleText(40000), {}},
        {"css", "http://" + nginx.Authority() + "/site.css", vxtest::CompressibleText(20000), {}},
        {"script", "http://" + nginx.Authority() + "/site.js", vxtest::CompressibleText(30000), {}},
        // The origin sends it chunked; the server takes it whole and compresses it.
        {"chunked html",
         "http://" + echo.Authority() + "/chunked",
         vxtest::CompressibleText(50000),
         {"-H", "Content-Type: text/html"}},
    };
    // Totals for the line printed at the end; the check itself is made for each page, so one that
    // grows on the link fails even when the sum shrinks.
    unsigned long long fromOrigin = 0, onTheLink = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> extra = c.extra;
        if (c.url.ends_with("/chunked"))
            extra.insert(extra.end(), {"--data-binary", "@" + vxtest::StoredFile(c.body)});
        else
            nginx.WriteFile(c.url.substr(c.url.rfind('/')), c.body);
        const vxtest::CurlResult got = Fetch(c.url, extra);
        ASSERT_EQ(got.status, 0) << got.error << m_pProxy->ErrorOutput();
        EXPECT_EQ(got.httpCode, 200);
        EXPECT_EQ(got.body.size(), c.body.size());
        EXPECT_TRUE(got.body == c.body) << "the body differs from the origin's";

        const std::string stats = m_pServer->RequestStats(c.url);
        // origin_in counts what the server took from the origin and link_out what it sent on to
        // the proxy, so compression has to win for this page alone, with any framing included.
        EXPECT_LT(StatsValue(stats, "link_out"), StatsValue(stats, "origin_in")) << stats;
        fromOrigin += StatsValue(stats, "origin_in");
        onTheLink += StatsValue(stats, "link_out");
    }
    std::printf("pages: %llu bytes from the origins, %llu on the link\n", fromOrigin, onTheLink);
}

// Compares the echo with the original in every case, which covers both directions of the link, and
// then looks in the server's statistics for how the request body travelled.
TEST_F(Tunnel, PostedBodiesGoCompressedAndComeBackByteForByte) {
    vxtest::EchoOrigin echo;
    ASSERT_NE(echo.Port(), 0) << echo.ErrorOutput();
    Start();
    const struct {
        const char* name;
        const char* contentType;
        std::string body;
        const char* expect; // "" sends no Expect field
    } cases[] = {
        {"small text", "text/plain", vxtest::CompressibleText(3000), ""},
        {"text of several MB", "text/plain", vxtest::CompressibleText(3 << 20), ""},
        {"text of several MB, waiting for 100", "text/plain", vxtest::CompressibleText(3 << 20),
         "100-continue"},
        {"small binary", "application/octet-stream", vxtest::AllByteValues(3000), "100-continue"},
        {"binary of several MB", "application/octet-stream", vxtest::AllByteValues(3 << 20), ""},
        {"binary of several MB, waiting for 100", "application/octet-stream", vxtest::AllByteValues(3 << 20),
         "100-continue"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case a URL of its own, /echo?1 to /echo?6, so that the statistics
        // looked up below belong to this request and not to an earlier one.
        const std::string url = "http://" + echo.Authority() + "/echo?" + std::to_string(++n);
        // curl drops a header that has nothing after its colon, so an empty expect value also
        // suppresses the Expect field that curl may add by itself to a large body.
        const vxtest::CurlResult got = Fetch(url, {"--data-binary", "@" + vxtest::StoredFile(c.body), "-H",
                                                   std::string("Content-Type: ") + c.contentType, "-H",
                                                   std::string("Expect: ") + c.expect});
        ASSERT_EQ(got.status, 0) << got.error << m_pProxy->ErrorOutput();
        EXPECT_EQ(got.httpCode, 200);
        EXPECT_EQ(got.body.size(), c.body.size());
        EXPECT_TRUE(got.body == c.body) << "the echo differs from the body posted";

        const std::string stats = m_pServer->RequestStats(url);
        EXPECT_NE(stats.find(" request_body=codec1 "), std::string::npos) << stats;
        // Only text must shrink, to under a quarter: the 3000-byte body has to cross in fewer than
        // 750 bytes. The binary bodies are pseudo-random and hardly compress, so no size is asked
        // of them.
        if (std::string(c.contentType) == "text/plain") {
            EXPECT_LT(StatsValue(stats, "request_in") * 4, c.body.size()) << stats;
        }
    }
}

TEST_F(Tunnel, ARefusedLoginGivesTheErrorPage) {
    // The prompt after the refusal cannot be shown.
    const std::string script = vxtest::NewStatePath("prompts").string();
    std::ofstream(script) << "fail 50\n";
    Start({}, "wrong", {"env", "VX_PROMPT_SCRIPT=" + script});

    // Nothing has to listen on this port: the login fails before any origin matters, and the
    // answer is the proxy's own page. It is a complete HTTP response, so curl exits with 0 and the
    // failure shows in the 404.
    const vxtest::CurlResult got = Fetch("http://127.0.0.1:9/page.html");
    ASSERT_EQ(got.status, 0) << got.error;
    EXPECT_EQ(got.httpCode, 404);
    // The angle brackets tie address and port to the whole text between two tags, so a longer
    // number that merely contains the port does not match.
    const std::string texts[] = {"Accelerator Client Error",
                                 "Can't Authenticate Torlesk Server. Check User Name and Password.",
                                 ">127.0.0.1<", ">" + std::to_string(m_pServer->Port()) + "<"};
    for (const std::string& text : texts)
        EXPECT_NE(got.body.find(text), std::string::npos) << text << " in " << got.body;
    EXPECT_TRUE(m_pProxy->WaitForNotice("error http 0x86010003")) << m_pProxy->Output();
}

// Faults of the link give curl an error, never a body cut short that passes
// for whole, and the link serves the next page whole.
TEST_F(Tunnel, LinkFaultsGiveCurlAnErrorExit) {
    vxtest::NginxOrigin nginx;
    ASSERT_NE(nginx.Port(), 0) << nginx.Problem();
    const std::string picture = vxtest::AllByteValues(300000);
    for (const char* path : {"/drop.png", "/stall.png", "/late.png", "/whole.png"})
        nginx.WriteFile(path, picture);
    // Each fault is bound to one path and sets in after 100000 of the 300000 bytes, well inside
    // the body. /whole.png has no fault section and serves as the control.
    Start("[fault /drop.png]\ndrop 100000\n[fault /stall.png]\nstall 100000\n"
          "[fault /late.png]\nstall 100000\nlate LATE PACKET\n");
    for (const char* path : {"/drop.png", "/stall.png", "/late.png"}) {
        SCOPED_TRACE(path);
        // A stalled answer ends when curl gives up.
        const vxtest::CurlResult got = Fetch("http://" + nginx.Authority() + path, {"--max-time", "0.5"});
        // A non-zero exit is what tells a cut body from a whole one: the dropped answer ends too
        // early, and the stalled ones run into --max-time.
        EXPECT_NE(got.status, 0);
        EXPECT_LT(got.body.size(), picture.size());

        // Fetched after each fault through the same proxy and server, so that bytes left over from
        // the broken answer, such as the late packet, would show up as a difference here.
        const vxtest::CurlResult whole = Fetch("http://" + nginx.Authority() + "/whole.png");
        ASSERT_EQ(whole.status, 0) << whole.error << m_pProxy->ErrorOutput();
        EXPECT_TRUE(whole.body == picture) << "the next page differs";
    }
}

TEST_F(Tunnel, AnOriginOutsideTheAllowListIsRefusedAndNeverFetched) {
    Start();
    const vxtest::CurlResult got = Fetch("http://10.0.0.1/secret.html");
    // The refusal reaches curl as an ordinary response, so the exit status is 0 and only the code
    // and the body tell it from a page.
    ASSERT_EQ(got.status, 0) << got.error;
    EXPECT_EQ(got.httpCode, 403);
    EXPECT_EQ(got.body, "vxaccel: the origin 10.0.0.1 is not in the allow-list\n");
    EXPECT_TRUE(m_pServer->WaitForLog("refused: 403 the origin 10.0.0.1 is not in the allow-list"));
    const std::string stats = m_pServer->RequestStats("http://10.0.0.1/secret.html");
    EXPECT_NE(stats.find(" body=refused "), std::string::npos) << stats;
    // No byte sent towards an origin shows that the refusal came before the fetch, not after a
    // failed one.
    EXPECT_EQ(StatsValue(stats, "origin_out"), 0u) << stats;
}

} // namespace
