// The HTTP tunnel as a browser meets it: the manager in this process with the
// tunnel as its HTTP factory, the real plug-ins (processor, codec engines,
// credential object) registered in the test's state root, bin/vxaccel as the
// accelerator server, nginx and the echo origin behind it, and curl or a
// hand-written browser in front.

#include "client/proxy/ConnectionFactories.h"
#include "client/proxy/StatusNotice.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "client/proxy/VP_HTTPConnection.h"
#include "client/proxy/tests/MailTestSupport.h"
#include "client/proxy/tests/OriginServer.h"
#include "client/proxy/tests/ProxyTestSupport.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_bodies.h"
#include "tests/support/vxtest_curl.h"
#include "tests/support/vxtest_echo_origin.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_modules.h"
#include "tests/support/vxtest_nginx_origin.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using proxytest::SetClientDword;
using proxytest::SetClientString;
using vxtest::SendAll;
constexpr auto StatsValue = vxtest::AccelServer::StatsValue;

constexpr HRESULT kBadUser = VX_HR(0x86010003);

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The value of a field in a response head, empty when it is not there.
std::string Field(const std::string& head, const std::string& name) {
    std::istringstream lines(head);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > name.size() && line[name.size()] == ':' &&
            std::equal(name.begin(), name.end(), line.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return line.substr(line.find_first_not_of(' ', name.size() + 1));
    }
    return {};
}

struct Fetched {
    vxtest::CurlResult curl;
    std::string head; // the final response's head, as curl got it
};

// What came on a browser's connection until its end, and whether the end was
// a reset.
struct Received {
    std::string bytes;
    bool reset = false;
};

Received ReceiveToEnd(vxtest::ScopedSocket& s) {
    Received got;
    char buffer[16384];
    for (;;) {
        const int n = recv(s, buffer, sizeof buffer, 0);
        if (n < 0)
            got.reset = WSAGetLastError() == WSAECONNRESET;
        if (n <= 0)
            return got;
        got.bytes.append(buffer, static_cast<size_t>(n));
    }
}

// A browser on the proxy port whose reads never wait longer than a test may.
vxtest::ScopedSocket Browser(USHORT nPort) {
    vxtest::ScopedSocket s = proxytest::Connect(nPort);
    const DWORD dwTimeout = static_cast<DWORD>(vxtest::kPatience.count());
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&dwTimeout), sizeof dwTimeout);
    return s;
}

class HTTPTunnelTest : public proxytest::ProxyTest {
protected:
    void SetUp() override {
        proxytest::ProxyTest::SetUp();
        for (const char* module : {"VxPanel.so", "VxHttpProcessor.so", "VxDeflateEngine.so",
                                   "VxImageEngine.so", "VxBrotliEngine.so", "VxZstdEngine.so"})
            ASSERT_EQ(vxtest::RegisterModule(module), 0) << module;
        proxytest::SetAccount("alice", "s3cret");
        m_Manager.m_bAuthenticate = TRUE;
        m_Manager.m_sUserName = "alice";
        m_Manager.m_dwHTTPQF = 40;
        // A browser that gave up is not waited for long.
        m_Manager.m_dwHalfCloseWait = 200;
    }
    void TearDown() override { m_Manager.Stop(); }

    // The server with the account (and more configuration: global keys, then
    // sections), and the proxy pointing at its HTTP listener.
    void Start(const std::string& moreConfig = {}) {
        m_pServer = std::make_unique<vxtest::AccelServer>("authenticate = yes\n" + moreConfig +
                                                          "\n[account alice]\npassword = s3cret\n");
        ASSERT_NE(m_pServer->Port(), 0) << m_pServer->ErrorOutput();
        StartProxy(m_pServer->Port());
    }

    void StartProxy(USHORT nServerPort) {
        m_nPort = proxytest::FreePort();
        SetClientDword("HTTPSettings", "Enabled", 1);
        SetClientDword("HTTPSettings", "ClientPort", m_nPort);
        SetClientString("HTTPSettings", "Server", "127.0.0.1");
        SetClientDword("HTTPSettings", "ServerPort", nServerPort);
        ASSERT_EQ(m_Manager.LoadListeners(TRUE), S_OK);
        ASSERT_EQ(m_Manager.Start(), S_OK);
        ASSERT_TRUE(proxytest::WaitListening(m_Manager, m_nPort));
    }

    std::string Proxy() const { return "127.0.0.1:" + std::to_string(m_nPort); }

    Fetched Fetch(const std::string& url, std::vector<std::string> extra = {}) {
        const std::string headFile = vxtest::NewStatePath("head").string();
        extra.insert(extra.end(), {"--dump-header", headFile});
        Fetched fetched;
        fetched.curl = vxtest::RunCurl(url, Proxy(), extra);
        // The last head: an interim "100 Continue" comes first.
        const std::string heads = ReadFile(headFile);
        const size_t last = heads.rfind("HTTP/");
        fetched.head = last == std::string::npos ? heads : heads.substr(last);
        return fetched;
    }

    proxytest::StatusReceiver m_Receiver;
    std::unique_ptr<vxtest::AccelServer> m_pServer;
    VP_ConnectionManager m_Manager{CreateHTTPConnection, nullptr, nullptr};
    USHORT m_nPort = 0;
};

// A photo-like picture file made with libpng: gradients with some noise (a
// smooth one would not shrink), with a transparent corner when asked.
std::string Png(uint32_t width, uint32_t height, bool transparentCorner) {
    std::vector<uint8_t> pixels;
    std::mt19937 random(3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels.insert(pixels.end(),
                          {static_cast<uint8_t>(x * 200 / width + random() % 16),
                           static_cast<uint8_t>(y * 200 / height + random() % 16),
                           static_cast<uint8_t>((x / 20 + y / 20) % 2 ? 200 : 50),
                           static_cast<uint8_t>(transparentCorner && x < 10 && y < 10 ? 0 : 255)});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string file(size, '\0');
    png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr);
    file.resize(size);
    return file;
}

uint32_t Get32(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// --- Pages -------------------------------------------------------------------

struct PageCase {
    const char* name;
    const char* path; // its extension gives the Content-Type
    std::string body;
    const char* onTheLink; // how the server sent the body
};

TEST_F(HTTPTunnelTest, PagesArriveWholeWithTheirDecodedLengthAndTextShrinksOnTheLink) {
    vxtest::NginxOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    Start();
    const PageCase cases[] = {
        // Text goes in the best engine the client's table has: brotli.
        {"html", "/page.html", vxtest::CompressibleText(100000), "codec3"},
        {"css", "/style.css", vxtest::CompressibleText(30000), "codec3"},
        {"script", "/app.js", vxtest::CompressibleText(20000), "codec3"},
        // Types the tunnel does not decode come as they are.
        {"json", "/data.json", vxtest::CompressibleText(5000), "streamed"},
        // Named a picture but not one: it comes as it is.
        {"picture", "/picture.png", vxtest::AllByteValues(50000, 1), "plain"},
        {"octet-stream", "/file.bin", vxtest::AllByteValues(70000, 2), "streamed"},
        {"empty", "/empty.html", "", "plain"},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        origin.WriteFile(c.path, c.body);
        const std::string url = "http://" + origin.Authority() + c.path;
        const Fetched got = Fetch(url);
        ASSERT_EQ(got.curl.status, 0) << got.curl.error;
        EXPECT_EQ(got.curl.httpCode, 200);
        EXPECT_EQ(got.curl.body.size(), c.body.size());
        EXPECT_TRUE(got.curl.body == c.body) << "the body differs from the file";
        // The browser sees the length of what it gets, never the compressed one.
        EXPECT_EQ(Field(got.head, "Content-Length"), std::to_string(c.body.size())) << got.head;
        EXPECT_EQ(Field(got.head, "Connection"), "close") << got.head;

        const std::string stats = m_pServer->RequestStats(url);
        EXPECT_NE(stats.find(std::string(" body=") + c.onTheLink + " "), std::string::npos) << stats;
        if (std::string(c.onTheLink) == "codec3") {
            EXPECT_LT(StatsValue(stats, "link_out") * 4, StatsValue(stats, "origin_in")) << stats;
        }
    }
}

// The server recompresses a picture into the private format; the browser
// gets the decoder's bitmap, named as such, with its own length. A picture
// with transparent pixels comes as it was.
TEST_F(HTTPTunnelTest, APictureArrivesAsTheDecodersBitmapNamedAndMeasuredAsSuch) {
    vxtest::NginxOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    Start();
    const std::string photo = Png(200, 150, false), logo = Png(200, 150, true);
    origin.WriteFile("/photo.png", photo);
    origin.WriteFile("/logo.png", logo);

    const std::string photoUrl = "http://" + origin.Authority() + "/photo.png";
    const Fetched got = Fetch(photoUrl);
    ASSERT_EQ(got.curl.status, 0) << got.curl.error;
    const std::string& bitmap = got.curl.body;
    const uint32_t size = 54 + ((200 * 3 + 3) & ~3u) * 150;
    ASSERT_EQ(bitmap.size(), size);
    EXPECT_EQ(bitmap.substr(0, 2), "BM");
    EXPECT_EQ(Get32(bitmap, 18), 200u);
    EXPECT_EQ(Get32(bitmap, 22), 150u);
    EXPECT_EQ(Field(got.head, "Content-Type"), "image/bmp") << got.head;
    EXPECT_EQ(Field(got.head, "Content-Length"), std::to_string(size)) << got.head;
    EXPECT_NE(m_pServer->RequestStats(photoUrl).find(" body=codec2 "), std::string::npos);

    const std::string logoUrl = "http://" + origin.Authority() + "/logo.png";
    const Fetched kept = Fetch(logoUrl);
    ASSERT_EQ(kept.curl.status, 0) << kept.curl.error;
    EXPECT_TRUE(kept.curl.body == logo) << "the picture differs";
    EXPECT_EQ(Field(kept.head, "Content-Type"), "image/png") << kept.head;
    EXPECT_EQ(Field(kept.head, "Content-Length"), std::to_string(logo.size())) << kept.head;
    EXPECT_NE(m_pServer->RequestStats(logoUrl).find(" body=plain "), std::string::npos);
}

// The server streams a body of unknown length chunked; the processor takes
// the chunks apart before the decoder, so none of their framing reaches the
// page.
TEST_F(HTTPTunnelTest, AChunkedPageArrivesWhole) {
    vxtest::EchoOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.ErrorOutput();
    Start("compress_limit = 20000\n");
    const std::string page = vxtest::CompressibleText(100000);
    const std::string url = "http://" + origin.Authority() + "/chunked";

    const Fetched got =
        Fetch(url, {"--data-binary", "@" + vxtest::StoredFile(page), "-H", "Content-Type: text/html"});
    ASSERT_EQ(got.curl.status, 0) << got.curl.error;
    EXPECT_EQ(got.curl.httpCode, 200);
    EXPECT_EQ(got.curl.body.size(), page.size());
    EXPECT_TRUE(got.curl.body == page) << "the page differs";
    EXPECT_EQ(Field(got.head, "Transfer-Encoding"), "") << got.head;
    EXPECT_EQ(Field(got.head, "Connection"), "close") << got.head;
    EXPECT_NE(m_pServer->RequestStats(url).find(" body=streamed "), std::string::npos);
}

TEST_F(HTTPTunnelTest, ALastModifiedTimeIsShiftedByTheQualityFactor) {
    vxtest::NginxOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    Start();
    origin.WriteFile("/dated.html", vxtest::CompressibleText(1000));
    const std::string url = "http://" + origin.Authority() + "/dated.html";
    const std::string headFile = vxtest::NewStatePath("direct").string();
    ASSERT_EQ(vxtest::RunCurl(url, {}, {"--dump-header", headFile}).status, 0);
    const std::string direct = Field(ReadFile(headFile), "Last-Modified");
    ASSERT_FALSE(direct.empty());

    const Fetched got = Fetch(url);
    ASSERT_EQ(got.curl.status, 0) << got.curl.error;
    // "Sun, 06 Nov 1994 08:49:37 GMT": the seconds are the two digits before " GMT".
    const auto seconds = [](const std::string& date) {
        return std::stoi(date.substr(date.size() - 12, 2)) * 3600 +
               std::stoi(date.substr(date.size() - 9, 2)) * 60 + std::stoi(date.substr(date.size() - 6, 2));
    };
    const std::string shifted = Field(got.head, "Last-Modified");
    ASSERT_EQ(shifted.size(), direct.size()) << shifted;
    EXPECT_EQ((seconds(shifted) - seconds(direct) + 86400) % 86400, 40) << direct << " became " << shifted;
}

// Without a body the response is whole at its head (a 304), or when the
// server ends the channel (a HEAD answer, which carries no length).
TEST_F(HTTPTunnelTest, ResponsesWithoutABodyComeWhole) {
    vxtest::NginxOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    Start();
    origin.WriteFile("/page.html", vxtest::CompressibleText(10000));
    const std::string url = "http://" + origin.Authority() + "/page.html";

    const Fetched head = Fetch(url, {"--head"});
    ASSERT_EQ(head.curl.status, 0) << head.curl.error;
    EXPECT_EQ(head.curl.httpCode, 200);
    EXPECT_EQ(Field(head.head, "Content-Type"), "text/html") << head.head;

    const std::string etag = Field(head.head, "ETag");
    ASSERT_FALSE(etag.empty()) << head.head;
    const Fetched unchanged = Fetch(url, {"-H", "If-None-Match: " + etag});
    ASSERT_EQ(unchanged.curl.status, 0) << unchanged.curl.error;
    EXPECT_EQ(unchanged.curl.httpCode, 304);
    EXPECT_EQ(unchanged.curl.body, "");
}

// --- Uploads -----------------------------------------------------------------

struct UploadCase {
    const char* name;
    const char* contentType;
    std::string body;
    const char* expect; // the Expect field curl sends ("" sends none)
    const char* onTheLink;
};

TEST_F(HTTPTunnelTest, UploadsReachTheOriginExactlyAndGoCompressedWhereAnEngineTakesThem) {
    vxtest::EchoOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.ErrorOutput();
    Start();
    // A photo's bytes: as registered, the picture engine takes image/jpeg,
    // and a lossy engine would give the origin another picture.
    const std::string photo = "\xFF\xD8\xFF\xE0" + vxtest::AllByteValues(200000, 3);
    const UploadCase cases[] = {
        {"small text", "text/plain", "name=value&x=1", "", "codec1"},
        {"form without an engine", "application/x-www-form-urlencoded", "name=value&x=1", "", "plain"},
        {"text of several MB", "text/plain", vxtest::CompressibleText(3 << 20), "", "codec1"},
        {"text of several MB, waiting for 100", "text/plain", vxtest::CompressibleText(3 << 20),
         "100-continue", "codec1"},
        {"binary of several MB, waiting for 100", "application/octet-stream",
         vxtest::AllByteValues(3 << 20, 4), "100-continue", "codec1"},
        {"a photo", "image/jpeg", photo, "100-continue", "codec1"},
    };
    int n = 0;
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = "http://" + origin.Authority() + "/echo?" + std::to_string(++n);
        const Fetched got = Fetch(url, {"--data-binary", "@" + vxtest::StoredFile(c.body), "-H",
                                        std::string("Content-Type: ") + c.contentType, "-H",
                                        std::string("Expect: ") + c.expect});
        ASSERT_EQ(got.curl.status, 0) << got.curl.error;
        EXPECT_EQ(got.curl.httpCode, 200);
        EXPECT_EQ(got.curl.body.size(), c.body.size());
        EXPECT_TRUE(got.curl.body == c.body) << "the echo differs from the body posted";

        const std::string stats = m_pServer->RequestStats(url);
        EXPECT_NE(stats.find(std::string(" request_body=") + c.onTheLink + " "), std::string::npos) << stats;
        if (c.body == vxtest::CompressibleText(c.body.size())) {
            EXPECT_LT(StatsValue(stats, "request_in") * 4, c.body.size()) << stats;
        }
    }
}

// Without a lossless engine for the type there is nothing to compress with:
// the body goes as it is.
TEST_F(HTTPTunnelTest, WithOnlyThePictureEngineAnUploadGoesPlain) {
    ASSERT_EQ(vxtest::UnregisterModule("VxDeflateEngine.so"), 0);
    vxtest::EchoOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.ErrorOutput();
    Start();
    const std::string body = vxtest::CompressibleText(50000);
    const std::string url = "http://" + origin.Authority() + "/echo";
    const Fetched got =
        Fetch(url, {"--data-binary", "@" + vxtest::StoredFile(body), "-H", "Content-Type: text/plain"});
    ASSERT_EQ(got.curl.status, 0) << got.curl.error;
    EXPECT_TRUE(got.curl.body == body);
    EXPECT_NE(m_pServer->RequestStats(url).find(" request_body=plain "), std::string::npos);
}

// A browser that asks whether to send its body is told to go on at once: the
// head cannot go to the server before the body is compressed.
TEST_F(HTTPTunnelTest, Expect100ContinueIsAnsweredBeforeTheBodyComes) {
    vxtest::EchoOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.ErrorOutput();
    Start();
    const std::string body = vxtest::CompressibleText(200000);
    const std::string head = "POST http://" + origin.Authority() +
                             "/echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n\r\n";
    auto browser = Browser(m_nPort);
    SendAll(browser, head);
    const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    EXPECT_EQ(vxtest::RecvExactly(browser, kContinue.size()), kContinue);
    SendAll(browser, body);
    const Received got = ReceiveToEnd(browser);
    EXPECT_FALSE(got.reset);
    EXPECT_EQ(got.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got.bytes.substr(0, 200);
    EXPECT_EQ(got.bytes.size() - got.bytes.find("\r\n\r\n") - 4, body.size());

    // An HTTP/1.0 browser never gets an interim response.
    auto old = Browser(m_nPort);
    SendAll(old, "POST http://" + origin.Authority() +
                     "/echo HTTP/1.0\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nExpect: "
                     "100-continue\r\n\r\nhello");
    const Received answer = ReceiveToEnd(old);
    EXPECT_EQ(answer.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.bytes;
    EXPECT_TRUE(answer.bytes.ends_with("\r\n\r\nhello")) << answer.bytes;
}

// --- One request per browser connection ----------------------------------

TEST_F(HTTPTunnelTest, ARequestAfterTheFirstOnAConnectionIsNotCarried) {
    vxtest::EchoOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.ErrorOutput();
    Start();
    const std::string body = vxtest::CompressibleText(5000);
    const std::string second = "GET http://" + origin.Authority() + "/second HTTP/1.1\r\nHost: x\r\n\r\n";
    auto browser = Browser(m_nPort);
    // The second request follows the first's body in the same write: it must
    // neither join the compressed body nor reach the origin.
    SendAll(browser, "POST http://" + origin.Authority() +
                         "/echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nConnection: keep-alive\r\n"
                         "Content-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body + second);
    const Received got = ReceiveToEnd(browser);
    ASSERT_FALSE(got.reset);
    const size_t headEnd = got.bytes.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << got.bytes;
    EXPECT_EQ(Field(got.bytes.substr(0, headEnd + 2), "Connection"), "close");
    EXPECT_TRUE(got.bytes.substr(headEnd + 4) == body) << "the connection carried more than the first answer";
    ASSERT_TRUE(origin.WaitForRequest("POST /echo HTTP/1.1"));
    // A request straight to the origin marks the end of what it was sent.
    ASSERT_EQ(vxtest::RunCurl("http://" + origin.Authority() + "/mark").status, 0);
    ASSERT_TRUE(origin.WaitForRequest("GET /mark HTTP/1.1"));
    EXPECT_EQ(origin.ErrorOutput().find("/second"), std::string::npos) << origin.ErrorOutput();
}

// Browsers open connections to their proxy that they never use; one that
// closes before its request was whole is not waited for.
TEST_F(HTTPTunnelTest, ABrowserThatLeavesWithoutARequestIsNotWaitedFor) {
    m_Manager.m_dwHalfCloseWait = 10 * static_cast<DWORD>(vxtest::kPatience.count());
    Start();
    size_t n = 0;
    for (const char* sent : {"", "GET http://127.0.0.1:9/ HTTP/1.1\r\nHost:"}) {
        SCOPED_TRACE(sent);
        auto browser = Browser(m_nPort);
        SendAll(browser, sent);
        ASSERT_TRUE(m_Receiver.WaitForCount(VP_STATUS_STARTED, ++n));
        browser.Reset();
        EXPECT_TRUE(m_Receiver.WaitForCount(VP_STATUS_ENDED, n));
    }
    EXPECT_TRUE(vxtest::Eventually([&] { return m_Manager.GetConnectionCount() == 0; }));
}

// --- Failures --------------------------------------------------------------

// The page a browser gets: the header, the caption, the message and the rows.
void ExpectErrorPage(const std::string& page, const std::string& message, USHORT nServerPort) {
    EXPECT_EQ(page.rfind("HTTP/1.0 404 OK\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("Accelerator Client Error"), std::string::npos) << page;
    EXPECT_NE(page.find(message), std::string::npos) << page;
    // The address as configured, never a reverse look-up's name for it.
    EXPECT_NE(page.find(">Server name/IP address</td>\r\n<td width=\"300\" height=\"25\">127.0.0.1<"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find(">" + std::to_string(nServerPort) + "<"), std::string::npos) << page;
}

TEST_F(HTTPTunnelTest, ARefusedLoginGivesTheErrorPageAndAnErrorNotice) {
    proxytest::SetAccount("alice", "wrong");
    proxytest::TestPrompts prompts;
    // The prompt after the refusal cannot be shown: nothing new to try.
    prompts.Answer({-1, "", ERROR_NOT_SUPPORTED});
    Start();

    const Fetched got = Fetch("http://127.0.0.1:9/page.html");
    ASSERT_EQ(got.curl.status, 0) << got.curl.error;
    EXPECT_EQ(got.curl.httpCode, 404);
    ExpectErrorPage(got.head + got.curl.body,
                    "Can't Authenticate Torlesk Server. Check User Name and Password.", m_pServer->Port());
    EXPECT_TRUE(m_Receiver.WaitFor(VP_STATUS_ERROR, 0, kBadUser));
}

TEST_F(HTTPTunnelTest, AServerThatCannotBeReachedGivesTheErrorPage) {
    const USHORT nNobody = proxytest::FreePort();
    StartProxy(nNobody);
    const Fetched got = Fetch("http://127.0.0.1:9/page.html");
    ASSERT_EQ(got.curl.status, 0) << got.curl.error;
    ExpectErrorPage(got.head + got.curl.body, "Can't connect to the Torlesk Server.", nNobody);
    EXPECT_TRUE(m_Receiver.WaitForCount(VP_STATUS_ERROR, 1));
}

// The channel ends before the browser had a byte: it gets the page, and the
// program an error notice, never an empty answer.
TEST_F(HTTPTunnelTest, AChannelThatEndsBeforeTheResponseGivesTheErrorPage) {
    const struct {
        const char* name;
        const char* config;
        const char* path;
    } cases[] = {
        {"the server closes the channel", "default_mode = DO close\n", "/page.html"},
        {"the link drops", "[fault /drop]\ndrop 0\n", "/drop"},
        {"the link drops inside a compressed page", "[fault /cut.html]\ndrop 300\n", "/cut.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Manager.Stop();
        vxtest::NginxOrigin origin;
        ASSERT_NE(origin.Port(), 0) << origin.Problem();
        origin.WriteFile("/cut.html", vxtest::CompressibleText(100000));
        Start(c.config);
        const auto notices = m_Receiver.Notices();
        const size_t nErrors = std::count_if(notices.begin(), notices.end(), [](const auto& notice) {
            return notice.nKind == VP_STATUS_ERROR;
        });

        const Fetched got = Fetch("http://" + origin.Authority() + c.path);
        ASSERT_EQ(got.curl.status, 0) << got.curl.error;
        ExpectErrorPage(got.head + got.curl.body, "Can't connect to the Torlesk Server.", m_pServer->Port());
        EXPECT_TRUE(m_Receiver.WaitForCount(VP_STATUS_ERROR, nErrors + 1));
    }
}

// Once the browser has part of the body, only a reset can tell it that the
// rest will not come: an orderly end would make what it has look whole.
TEST_F(HTTPTunnelTest, ABodyCutShortEndsTheBrowserConnectionWithAReset) {
    const std::string file = vxtest::AllByteValues(300000, 5);
    // An origin that stops inside its body: the server closes the channel
    // in order, before the body's end.
    proxytest::OriginServer failing(
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
        std::to_string(file.size()) + "\r\n\r\n" + file.substr(0, 100000));
    vxtest::NginxOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    origin.WriteFile("/cut.bin", file);
    Start("[fault /cut.bin]\ndrop 150000\n");
    const struct {
        const char* name;
        std::string url;
    } cases[] = {
        {"the link drops", "http://" + origin.Authority() + "/cut.bin"},
        {"the origin stops", "http://127.0.0.1:" + std::to_string(failing.Port()) + "/stops.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto browser = Browser(m_nPort);
        SendAll(browser, "GET " + c.url + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const Received got = ReceiveToEnd(browser);
        EXPECT_TRUE(got.reset);
        EXPECT_EQ(got.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got.bytes.substr(0, 200);
        EXPECT_LT(got.bytes.size(), file.size());

        const vxtest::CurlResult curl = vxtest::RunCurl(c.url, Proxy());
        EXPECT_NE(curl.status, 0);
        EXPECT_LT(curl.body.size(), file.size());
    }
}

// A server that stops sending keeps the browser waiting until it gives up;
// what the server sends on that channel afterwards reaches nobody, and the
// next page comes whole.
TEST_F(HTTPTunnelTest, AStalledResponseNeverPassesForWholeAndItsLatePacketsReachNobody) {
    vxtest::NginxOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    const std::string file = vxtest::AllByteValues(200000, 6);
    origin.WriteFile("/stall.bin", file);
    origin.WriteFile("/next.bin", file);
    Start("[fault /stall.bin]\nstall 50000\nlate LATE PACKET\n");
    {
        auto browser = Browser(m_nPort);
        SendAll(browser, "GET http://" + origin.Authority() + "/stall.bin HTTP/1.1\r\nHost: x\r\n\r\n");
        std::string got;
        // The head and part of the body come; then the browser gives up.
        while (got.size() < 40000) {
            char buffer[16384];
            const int n = recv(browser, buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0);
            got.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    }
    ASSERT_TRUE(m_pServer->WaitForLog("closed by the client"));
    for (int i = 0; i < 3; ++i) {
        const vxtest::CurlResult next =
            vxtest::RunCurl("http://" + origin.Authority() + "/next.bin", Proxy());
        ASSERT_EQ(next.status, 0) << next.error;
        EXPECT_TRUE(next.body == file) << "the page differs";
    }
}

TEST_F(HTTPTunnelTest, AnOriginOutsideTheAllowListIsRefusedByTheServer) {
    Start();
    const Fetched got = Fetch("http://10.0.0.1/secret.html");
    ASSERT_EQ(got.curl.status, 0) << got.curl.error;
    EXPECT_EQ(got.curl.httpCode, 403);
    EXPECT_EQ(got.curl.body, "vxaccel: the origin 10.0.0.1 is not in the allow-list\n");
    EXPECT_TRUE(m_pServer->WaitForLog("refused: 403 the origin 10.0.0.1 is not in the allow-list"));
}

TEST_F(HTTPTunnelTest, WithoutTheProcessorTheBrowserGetsTheErrorPage) {
    ASSERT_EQ(vxtest::UnregisterModule("VxHttpProcessor.so"), 0);
    Start();
    const Fetched got = Fetch("http://127.0.0.1:9/page.html");
    ASSERT_EQ(got.curl.status, 0) << got.curl.error;
    ExpectErrorPage(got.head + got.curl.body, "Can't connect to the Torlesk Server.", m_pServer->Port());
    EXPECT_TRUE(m_Receiver.WaitForCount(VP_STATUS_ERROR, 1, E_FAIL));
}

TEST_F(HTTPTunnelTest, ARequestTheProcessorCannotReadGetsItsOwnPage) {
    Start();
    auto browser = Browser(m_nPort);
    SendAll(browser, "GET http://127.0.0.1:9/ HTTP/1.1\r\nNot a field\r\n\r\n");
    const Received got = ReceiveToEnd(browser);
    EXPECT_FALSE(got.reset);
    EXPECT_EQ(got.bytes.rfind("HTTP/1.0 404 OK\r\n", 0), 0u) << got.bytes;
    EXPECT_NE(got.bytes.find("The browser's request could not be read."), std::string::npos) << got.bytes;
}

// The connection belongs to its manager; a plug-in that lets go of the sink
// must not free it under the worker.
TEST_F(HTTPTunnelTest, TheSinksLastReleaseLeavesTheConnectionToItsOwner) {
    auto* pConnection = new VP_HTTPConnection(&m_Manager);
    IUnknown* pUnknown = nullptr;
    ASSERT_EQ(static_cast<IProcessorSink*>(pConnection)
                  ->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown)),
              S_OK);
    pUnknown->Release();
    static_cast<IProcessorSink*>(pConnection)->Release();
    static_cast<ICompCtl*>(pConnection)->Release();
    // Still the owner's: under the address sanitizer a freed one fails here.
    EXPECT_EQ(pConnection->OnField(3, nullptr, VP_HTTPCONNECTION_RESPONSE, 0, nullptr, nullptr), S_OK);
    pConnection->DeleteWhenThreadEnds();
}

} // namespace
