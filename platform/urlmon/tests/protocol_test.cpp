/*
 * Runs whole transfers through the system protocol objects against small local servers and checks
 * what the host was told. Fetch does the usual round: create the object, start it with a recording
 * host, wait for the result, query the head, terminate, then collect body and events. Tests that
 * refuse or abort a transfer drive the object themselves. The URL cache, the cookies and the LAN
 * proxy settings live outside the objects, so some tests build on an earlier fetch of their own or
 * clean up after themselves.
 */
#include <platform/errors.h>
#include <platform/registry.h>
#include <platform/urlmon.h>

#include "tests/support/vxtest_echo_origin.h"
#include "tests/support/vxtest_free_port.h"
#include "tests/support/vxtest_ftp_origin.h"
#include "tests/support/vxtest_nginx_origin.h"
#include "urlmon/tests/recording_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using urlmontest::RecordingHost;

// A system protocol object, made as the browser makes it.
IInternetProtocol* NewProtocol(const CLSID& clsid = CLSID_HttpProtocol) {
    IInternetProtocol* protocol = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void. On failure the caller gets whatever the pointer holds.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IInternetProtocol,
                               reinterpret_cast<void**>(&protocol)),
              S_OK)
        << "a built-in class, without registration";
    return protocol;
}

// A status of 0 or an empty type means that the head query gave no answer.
struct Fetched {
    HRESULT result;
    std::string body;
    std::vector<std::string> events;
    DWORD status = 0;
    std::string type;
};

Fetched Fetch(const std::string& url, RecordingHost& host, const CLSID& clsid = CLSID_HttpProtocol) {
    IInternetProtocol* protocol = NewProtocol(clsid);
    // Set before Start so that the host can read the body as data is announced. The abort test
    // leaves it out on purpose, and its host then reads nothing.
    host.protocol = protocol;
    const std::u16string wide = platform::WideText(url);
    Fetched fetched{E_FAIL, {}, {}, 0, {}};
    const HRESULT started = protocol->Start(wide.c_str(), &host, &host, 0, 0);
    EXPECT_EQ(started, S_OK);
    // A refused start reports nothing to the host, so there would be no result to wait for; E_FAIL
    // then stays in place.
    if (started == S_OK)
        fetched.result = host.WaitForResult();
    IWinInetHttpInfo* info = nullptr;
    if (SUCCEEDED(protocol->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info)))) {
        // With the number flag the answer is a binary DWORD, written straight into the field, so
        // the size must be exactly that of a DWORD or more.
        DWORD size = sizeof fetched.status;
        info->QueryInfo(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &fetched.status, &size, nullptr,
                        nullptr);
        char type[128] = {};
        // The number query has left 4 in size, so it is set anew to the text buffer's capacity. A
        // type that does not fit leaves fetched.type empty.
        size = sizeof type;
        if (info->QueryInfo(HTTP_QUERY_CONTENT_TYPE, type, &size, nullptr, nullptr) == S_OK)
            fetched.type = type;
        info->Release();
    }
    protocol->Terminate(0);
    protocol->Release();
    fetched.body = host.Body();
    fetched.events = host.Events();
    return fetched;
}

// A prefix is compared because many events end in text that varies, such as the name of a cache
// file.
bool Has(const std::vector<std::string>& events, const std::string& prefix) {
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& e) { return e.starts_with(prefix); });
}

// A pattern that shows lost or moved blocks. i * 131 alone repeats every 256 bytes; the i / 977
// term shifts it, so byte 0 is 0 but byte 1024 is 1.
std::string Binary(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return bytes;
}

class HttpProtocol : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test's body from running, so no test goes on without its
    // server.
    void SetUp() override { ASSERT_NE(m_origin.Port(), 0) << m_origin.Problem(); }
    std::string Url(const std::string& path) const { return "http://" + m_origin.Authority() + path; }

    // A new fixture object is made for each test, and with it a new origin, so files written by
    // one test are not served in another.
    vxtest::NginxOrigin m_origin;
};

TEST_F(HttpProtocol, AGetReportsTypeDataAndResultAndKeepsTheResponseInTheCache) {
    const std::string bytes = Binary(300'000);
    m_origin.WriteFile("/big.bin", bytes);
    RecordingHost host;
    const Fetched fetched = Fetch(Url("/big.bin"), host);
    EXPECT_EQ(fetched.result, S_OK);
    EXPECT_TRUE(fetched.body == bytes) << "byte for byte, " << fetched.body.size() << " of " << bytes.size();
    EXPECT_EQ(fetched.status, 200u);
    EXPECT_EQ(fetched.type, "application/octet-stream");
    EXPECT_TRUE(Has(fetched.events, "progress 13 application/octet-stream"));
    EXPECT_TRUE(Has(fetched.events, "progress 14 ")) << "the cache file's name";
    EXPECT_TRUE(Has(fetched.events, "data 1 ")) << "the first data notice";
    EXPECT_EQ(fetched.events.back(), "result 0 0");
    // The notice just before the result carries the full length, so the host knows the total
    // before it hears that the transfer is over.
    EXPECT_EQ(fetched.events[fetched.events.size() - 2], "data 4 300000");

    DWORD size = 0;
    // Asked without a buffer, the call is expected to fail and to store the bytes needed in size.
    // The entry's strings lie in the same block after the structure, so its size alone would not
    // be enough.
    EXPECT_FALSE(GetUrlCacheEntryInfoA(Url("/big.bin").c_str(), nullptr, &size));
    std::vector<char> buffer(size);
    // The entry's pointers lead into buffer, which therefore has to live as long as entry is used.
    auto* entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
    ASSERT_TRUE(GetUrlCacheEntryInfoA(Url("/big.bin").c_str(), entry, &size));
    EXPECT_EQ(entry->dwSizeLow, bytes.size());
    EXPECT_NE(std::string(entry->lpHeaderInfo).find("Content-Type: application/octet-stream\r\n"),
              std::string::npos);
    // The high half counts steps of about 429 seconds from 1601, so any real date makes it
    // nonzero.
    EXPECT_NE(entry->LastModifiedTime.dwHighDateTime, 0u);
}

TEST_F(HttpProtocol, ASecondGetIsAnsweredFromTheCacheWhenTheOriginSaysNotModified) {
    m_origin.WriteFile("/page.html", "<html>cached</html>");
    RecordingHost first;
    // This fetch only fills the cache; without it the next one would have no copy to confirm.
    ASSERT_EQ(Fetch(Url("/page.html"), first).result, S_OK);
    RecordingHost second;
    const Fetched fetched = Fetch(Url("/page.html"), second);
    EXPECT_EQ(fetched.result, S_OK);
    // A "not modified" answer has no body, so these bytes can only come from the stored copy.
    EXPECT_EQ(fetched.body, "<html>cached</html>");
    EXPECT_TRUE(Has(fetched.events, "progress 10")) << "using the cached copy";
    EXPECT_EQ(fetched.type, "text/html") << "the cached head answers";
    EXPECT_TRUE(m_origin.WaitForRequest("GET /page.html HTTP/1.1"));

    // Asked for the newest version, it fetches the whole body again.
    RecordingHost newest;
    // The copy is still in the cache, so the missing "progress 10" below is due to this flag
    // alone.
    newest.bindFlags |= BINDF_GETNEWESTVERSION;
    const Fetched again = Fetch(Url("/page.html"), newest);
    EXPECT_FALSE(Has(again.events, "progress 10"));
    EXPECT_EQ(again.body, "<html>cached</html>");
}

TEST_F(HttpProtocol, CookiesAreStoredAndSentAndAForeignDomainIsRefused) {
    RecordingHost set;
    ASSERT_EQ(Fetch(Url("/vx/cookie/persistent"), set).result, S_OK);
    RecordingHost foreign;
    ASSERT_EQ(Fetch(Url("/vx/cookie/foreign"), foreign).result, S_OK);
    RecordingHost shown;
    // One string checks both halves: kept=1 shows that the first cookie was stored and sent, and
    // the absence of anything else shows that the foreign one was refused.
    EXPECT_EQ(Fetch(Url("/vx/cookies"), shown).body, "cookies: kept=1\n");
}

TEST_F(HttpProtocol, ARedirectIsReportedAndFollowed) {
    m_origin.WriteFile("/index.html", "<html>home</html>");
    RecordingHost host;
    const Fetched fetched = Fetch(Url("/vx/redirect"), host);
    EXPECT_EQ(fetched.result, S_OK);
    EXPECT_TRUE(Has(fetched.events, "progress 3 " + Url("/index.html")));
    EXPECT_EQ(fetched.body, "<html>home</html>");
    // The head that answers is the final page's and not the redirect's.
    EXPECT_EQ(fetched.status, 200u);
}

TEST_F(HttpProtocol, ANotFoundAnswerStillDeliversItsPageAndIsNotCached) {
    RecordingHost host;
    const Fetched fetched = Fetch(Url("/missing.html"), host);
    EXPECT_EQ(fetched.result, S_OK) << "the host shows the origin's page";
    EXPECT_EQ(fetched.status, 404u);
    EXPECT_FALSE(Has(fetched.events, "progress 14 "));
    DWORD size = 0;
    // Cleared first, so that the code checked below must have been set by this call.
    SetLastError(0);
    EXPECT_FALSE(GetUrlCacheEntryInfoA(Url("/missing.html").c_str(), nullptr, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(HttpProtocolPost, ThePostBodyAndItsTypeReachTheOrigin) {
    vxtest::EchoOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.ErrorOutput();
    RecordingHost host;
    host.verb = BINDVERB_POST;
    // The length is given because the text holds a NUL, at which a plain construction would stop
    // after 17 characters. The 20 bytes are those 17, the NUL, 0xFF and the literal's own closing
    // NUL.
    host.body = std::string("name=value&bytes=\0\xff", 20);
    host.headers = "Content-Type: application/x-www-form-urlencoded\r\n";
    const Fetched fetched = Fetch("http://" + origin.Authority() + "/chunked", host);
    EXPECT_EQ(fetched.result, S_OK);
    EXPECT_EQ(fetched.body, host.body);
    // The origin answers with the type it was sent, so this shows that the host's extra header
    // arrived.
    EXPECT_EQ(fetched.type, "application/x-www-form-urlencoded");
    DWORD size = 0;
    EXPECT_FALSE(GetUrlCacheEntryInfoA(("http://" + origin.Authority() + "/chunked").c_str(), nullptr, &size))
        << "a POST's answer is not kept";
}

TEST(FtpProtocol, AFileComesWithTheTypeItsNameAndBytesSayAndAMissingOneIsNotFound) {
    vxtest::FtpOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    // 100,012 bytes in all: a line of 12 and the filler.
    const std::string text = "plain words\n" + std::string(100'000, 'x');
    origin.WriteFile("/pub/readme.txt", text);
    RecordingHost host;
    const Fetched fetched = Fetch("ftp://" + origin.Authority() + "/pub/readme.txt", host, CLSID_FtpProtocol);
    EXPECT_EQ(fetched.result, S_OK);
    EXPECT_TRUE(fetched.body == text) << fetched.body.size();
    EXPECT_TRUE(Has(fetched.events, "progress 13 text/plain"));
    EXPECT_EQ(fetched.events.back(), "result 0 0");

    RecordingHost missing;
    const Fetched none =
        Fetch("ftp://" + origin.Authority() + "/pub/missing.txt", missing, CLSID_FtpProtocol);
    // Unlike an HTTP 404, which brings a page and ends in S_OK, a missing FTP file has nothing to
    // show and is a failure.
    EXPECT_EQ(none.result, INET_E_RESOURCE_NOT_FOUND);
    EXPECT_EQ(none.body, "");
}

// Writes the flags and the server text together, so that one case leaves nothing behind for the
// next. The null connection name selects the LAN settings, which ProxyFor reads.
void SetLanProxy(DWORD flags, const std::string& server) {
    INTERNET_PER_CONN_OPTIONA options[2] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = flags;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = const_cast<char*>(server.c_str());
    INTERNET_PER_CONN_OPTION_LISTA list{sizeof list, nullptr, 2, 0, options};
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(InternetSetOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list));
}

TEST(HttpProtocolProxy, TheLansProxySettingsAreFollowed) {
    vxtest::EchoOrigin proxy; // answers a GET with the request line it got
    ASSERT_NE(proxy.Port(), 0) << proxy.ErrorOutput();
    // Nothing listens on this port, which tells the two ways apart: a direct request cannot
    // connect, while one sent to the proxy is answered without the port ever being opened.
    const std::string url = "http://127.0.0.1:" + std::to_string(vxtest::FreeLoopbackPort()) + "/page";
    // A proxy is sent the full URL in the request line, where an origin would get just "/page".
    const std::string viaProxy = "GET " + url + " HTTP/1.1";
    // In the second row the search passes the ftp entry and the empty piece between "; " and
    // "http=". In the third no entry fits http and none is without a scheme, so the connection is
    // direct.
    const struct {
        const char* what;
        DWORD flags;
        std::string server;
        bool proxied;
    } cases[] = {
        {"one proxy for every scheme", PROXY_TYPE_PROXY, proxy.Authority(), true},
        {"the http entry", PROXY_TYPE_PROXY, "ftp=127.0.0.1:1; http=" + proxy.Authority(), true},
        {"only another scheme's", PROXY_TYPE_PROXY, "https=" + proxy.Authority(), false},
        {"the proxy switched off", PROXY_TYPE_DIRECT, proxy.Authority(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLanProxy(c.flags, c.server);
        RecordingHost host;
        const Fetched fetched = Fetch(url, host);
        if (c.proxied) {
            EXPECT_EQ(fetched.result, S_OK);
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(fetched.body.rfind(viaProxy, 0), 0u) << fetched.body;
        } else {
            EXPECT_EQ(fetched.result, INET_E_CANNOT_CONNECT) << "straight to the closed port";
        }
    }
    // Removes the stored proxy settings, since later tests would otherwise be sent to a proxy that
    // ends with this test.
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software");
}

TEST(HttpProtocolFailure, AnOriginThatIsNotThereIsACannotConnectResult) {
    RecordingHost host;
    const Fetched fetched =
        Fetch("http://127.0.0.1:" + std::to_string(vxtest::FreeLoopbackPort()) + "/", host);
    EXPECT_EQ(fetched.result, INET_E_CANNOT_CONNECT);
    // The final notice carries two codes, the HRESULT that the wait returns and a separate error
    // number.
    EXPECT_EQ(fetched.events.back(), "result " + std::to_string(INET_E_CANNOT_CONNECT) + " 12029");
    EXPECT_EQ(fetched.body, "");
}

TEST(HttpProtocolFailure, StartRefusesWhatItCannotFetch) {
    IInternetProtocol* protocol = NewProtocol();
    RecordingHost host;
    // One object and one host serve all three attempts, so a refused start must leave the object
    // able to take another.
    EXPECT_EQ(protocol->Start(u"gopher://host/", &host, &host, 0, 0), INET_E_UNKNOWN_PROTOCOL);
    EXPECT_EQ(protocol->Start(nullptr, &host, &host, 0, 0), E_INVALIDARG);
    host.verb = BINDVERB_CUSTOM;
    // The URL is a valid one here, which leaves the verb as the only ground for refusal.
    EXPECT_EQ(protocol->Start(u"http://127.0.0.1/", &host, &host, 0, 0), INET_E_INVALID_REQUEST);
    EXPECT_TRUE(host.Events().empty()) << "nothing reported for a refused start";
    protocol->Terminate(0);
    protocol->Release();
}

TEST_F(HttpProtocol, AbortEndsTheTransferWithTheReasonGiven) {
    // Large enough, with a host that takes nothing, for the transfer to be still unfinished when
    // Abort comes.
    m_origin.WriteFile("/huge.bin", Binary(8'000'000));
    IInternetProtocol* protocol = NewProtocol();
    RecordingHost host; // reads nothing: the body waits in the protocol
    ASSERT_EQ(protocol->Start(platform::WideText(Url("/huge.bin")).c_str(), &host, &host, 0, 0), S_OK);
    // Waiting for the type makes sure that the response has begun, so the abort hits a running
    // transfer and not one about to start.
    ASSERT_TRUE(vxtest::Eventually([&] { return host.Saw("progress 13 application/octet-stream"); }));
    EXPECT_EQ(protocol->Abort(E_ABORT, 0), S_OK);
    // The reason passed to Abort comes back unchanged as the result, and the host still gets that
    // final notice.
    EXPECT_EQ(host.WaitForResult(), E_ABORT);
    protocol->Terminate(0);
    protocol->Release();
    DWORD size = 0;
    EXPECT_FALSE(GetUrlCacheEntryInfoA(Url("/huge.bin").c_str(), nullptr, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "an aborted body is not kept";
}

} // namespace
