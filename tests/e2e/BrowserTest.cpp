// A real browser end to end: Debian's Chromium, headless, pointed at bin/vxproxy
// (its tunnel through bin/vxaccel, every engine registered), loading pages with
// CSS, a script and pictures from nginx on loopback. Screenshots through the
// proxy are compared with screenshots straight from the origin: a text page
// pixel for pixel, a page with a recompressed picture by SSIM. The dumped DOM
// shows the script ran; the server's log shows a request for an outside host
// refused and nothing fetched from outside; a link dropped inside a picture
// leaves the browser a broken picture, and a stalled one an unfinished page,
// never a truncated picture shown as whole.

#include "plugins/codec/image/Picture.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_modules.h"
#include "tests/support/vxtest_nginx_origin.h"
#include "tests/support/vxtest_proxy_host.h"
#include "tests/support/vxtest_ssim.h"
#include "tests/support/vxtest_tunnel_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A style sheet of a few kilobytes, as sites have, so that it shrinks.
std::string Style() {
    std::string css = "body { font-family: sans-serif; background: #eef; }\nh1 { color: #345; }\n";
    for (int i = 0; i < 60; ++i)
        css += ".card-" + std::to_string(i) + " { margin: " + std::to_string(i % 7) +
               "px auto; padding: 4px 8px; border: 1px solid #ccd; }\n";
    return css;
}
// Marks the page once the script ran, and says in the title whether the
// page's picture was shown whole (the browser decoded all of it).
const char kScript[] =
    "document.addEventListener('DOMContentLoaded', function () {\n"
    "  var p = document.createElement('p'); p.id = 'js-ran'; p.textContent = 'script ran';\n"
    "  document.body.appendChild(p);\n"
    "});\n"
    "window.addEventListener('load', function () {\n"
    "  var img = document.querySelector('img.main');\n"
    "  if (img) document.title = img.complete && img.naturalWidth > 0 ? 'picture shown' : 'picture broken';\n"
    "});\n";

std::string Page(const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><title>page</title><link rel=\"stylesheet\" href=\"/style.css\">"
           "<script src=\"/app.js\"></script></head>\n<body><h1>Accelerated</h1>\n<p>A paragraph of text "
           "that the tunnel carries compressed.</p>\n" +
           body + "</body></html>\n";
}

class Browser : public testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/chromium"))
            GTEST_SKIP() << "Chromium is not installed (scripts/setup installs it)";
        for (const char* module : {"VxPanel.so", "VxHttpProcessor.so", "VxDeflateEngine.so",
                                   "VxImageEngine.so", "VxBrotliEngine.so", "VxZstdEngine.so"})
            ASSERT_EQ(vxtest::RegisterModule(module), 0) << module;
        ASSERT_NE(m_origin.Port(), 0) << m_origin.Problem();
        const std::string photo = ReadFile(fs::path(VX_SOURCE_DIR) / "tests/e2e/fixtures/photo.jpg");
        ASSERT_FALSE(photo.empty());
        m_origin.WriteFile("/style.css", Style());
        m_origin.WriteFile("/app.js", kScript);
        m_origin.WriteFile("/text.html", Page(""));
        m_origin.WriteFile("/photo.jpg", photo);
        m_origin.WriteFile("/dropped.jpg", photo);
        m_origin.WriteFile("/stalled.jpg", photo);
        m_origin.WriteFile("/picture.html",
                           Page("<img class=\"main\" src=\"/photo.jpg\" width=\"320\" height=\"240\">\n"
                                "<img src=\"http://203.0.113.7/outside.png\" width=\"1\" height=\"1\">\n"));
        m_origin.WriteFile("/dropped.html",
                           Page("<img class=\"main\" src=\"/dropped.jpg\" width=\"320\" height=\"240\">\n"));
        m_origin.WriteFile("/stalled.html",
                           Page("<img class=\"main\" src=\"/stalled.jpg\" width=\"320\" height=\"240\">\n"));
        // One picture's link is dropped a few kilobytes into its body; another's response stalls.
        m_server = std::make_unique<vxtest::AccelServer>(
            "authenticate = yes\n[account alice]\npassword = s3cret\n[fault /dropped.jpg]\ndrop 4000\n"
            "[fault /stalled.jpg]\nstall 4000\n");
        ASSERT_NE(m_server->Port(), 0) << m_server->ErrorOutput();
        m_proxy =
            std::make_unique<vxtest::ProxyHost>(std::vector<std::string>{"--log"}, std::vector<std::string>{},
                                                vxtest::TunnelSettings(m_server->Port(), "s3cret", 50));
        ASSERT_NE(m_proxy->Port(), 0) << m_proxy->Problem();
    }

    std::string Url(const std::string& path) const { return "http://" + m_origin.Authority() + path; }

    // Runs Chromium on url to its end, with a fresh profile; through the
    // proxy unless direct. what: "--screenshot=FILE" or "--dump-dom", and
    // more options. Returns its standard output.
    std::string Chromium(const std::string& url, const std::string& what, bool direct,
                         const std::vector<std::string>& more = {}) {
        std::vector<std::string> command = {"/usr/bin/chromium",
                                            "--headless",
                                            "--no-sandbox",
                                            "--disable-gpu",
                                            "--disable-quic",
                                            "--no-first-run",
                                            "--disable-background-networking",
                                            "--disable-component-update",
                                            "--disable-sync",
                                            "--hide-scrollbars",
                                            "--window-size=800,600",
                                            "--user-data-dir=" + vxtest::NewStatePath("chromium").string(),
                                            what};
        command.insert(command.end(), more.begin(), more.end());
        if (!direct) {
            command.push_back("--proxy-server=http://" + m_proxy->Authority());
            command.push_back("--proxy-bypass-list=<-loopback>");
        }
        command.push_back(url);
        vxtest::ChildProcess chromium(command);
        EXPECT_TRUE(chromium.Started());
        EXPECT_EQ(chromium.Wait(), 0) << chromium.ErrorOutput();
        return chromium.Output();
    }

    vxcodec::Picture Screenshot(const std::string& path, bool direct) {
        const fs::path file = vxtest::NewStatePath("shot").string() + ".png";
        Chromium(Url(path), "--screenshot=" + file.string(), direct);
        const std::string png = ReadFile(file);
        return vxcodec::DecodePicture({reinterpret_cast<const uint8_t*>(png.data()), png.size()});
    }

    vxtest::NginxOrigin m_origin;
    std::unique_ptr<vxtest::AccelServer> m_server;
    std::unique_ptr<vxtest::ProxyHost> m_proxy;
};

TEST_F(Browser, ATextPageLooksTheSameThroughTheProxyAndItsScriptRuns) {
    const vxcodec::Picture proxied = Screenshot("/text.html", false);
    const vxcodec::Picture direct = Screenshot("/text.html", true);
    ASSERT_EQ(proxied.width, 800u);
    ASSERT_EQ(proxied.height, 600u);
    EXPECT_TRUE(proxied.rgb == direct.rgb) << "the screenshots differ";
    EXPECT_NE(Chromium(Url("/text.html"), "--dump-dom", false).find("<p id=\"js-ran\">script ran</p>"),
              std::string::npos);
    // The page, its style sheet and its script crossed the link compressed.
    for (const char* path : {"/text.html", "/style.css", "/app.js"})
        EXPECT_NE(m_server->RequestStats(Url(path)).find(" body=codec3 "), std::string::npos) << path;
}

TEST_F(Browser, APictureShowsAboveTheFloorAndNothingIsFetchedFromOutside) {
    const vxcodec::Picture proxied = Screenshot("/picture.html", false);
    const vxcodec::Picture direct = Screenshot("/picture.html", true);
    ASSERT_EQ(proxied.width, direct.width);
    ASSERT_EQ(proxied.height, direct.height);
    EXPECT_GE(vxtest::SsimRgb(proxied.rgb, direct.rgb, proxied.width, proxied.height), 0.85);
    EXPECT_NE(m_server->RequestStats(Url("/photo.jpg")).find(" body=codec2 "), std::string::npos);
    EXPECT_NE(Chromium(Url("/picture.html"), "--dump-dom", false).find("<title>picture shown</title>"),
              std::string::npos);
    // The outside picture was asked for and refused before any connection.
    EXPECT_TRUE(m_server->WaitForLog("refused: 403 the origin 203.0.113.7 is not in the allow-list"));
    const std::string outside = m_server->RequestStats("http://203.0.113.7/outside.png");
    EXPECT_NE(outside.find(" status=403 "), std::string::npos) << outside;
    EXPECT_NE(outside.find(" origin_in=0 origin_out=0 "), std::string::npos) << outside;
}

TEST_F(Browser, APictureWhoseLinkDropsIsBrokenNeverShownAsWhole) {
    const std::string dom = Chromium(Url("/dropped.html"), "--dump-dom", false);
    EXPECT_NE(dom.find("<title>picture broken</title>"), std::string::npos) << dom.substr(0, 400);
    EXPECT_NE(dom.find("js-ran"), std::string::npos);
}

// A picture whose response stalls keeps the page from loading; when the
// browser stops waiting (after a second) the picture has not been shown, and
// the next page comes whole.
TEST_F(Browser, AStalledPictureIsNeverShownAsWhole) {
    const std::string dom = Chromium(Url("/stalled.html"), "--dump-dom", false, {"--timeout=1000"});
    EXPECT_NE(dom.find("js-ran"), std::string::npos) << dom.substr(0, 400);
    EXPECT_EQ(dom.find("picture shown"), std::string::npos) << dom.substr(0, 400);
    EXPECT_NE(Chromium(Url("/picture.html"), "--dump-dom", false).find("<title>picture shown</title>"),
              std::string::npos);
}

} // namespace
