#include "moniker/RequestHeaderGenerator.h"
#include "moniker/MonikerSettings.h"

#include "tests/support/vxtest_streams.h"

#include <platform/kernel.h>
#include <platform/registry.h>
#include <platform/urlmon.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class CFixedCookies : public IRequestCookieSource {
public:
    explicit CFixedCookies(std::string strCookie) : m_strCookie(std::move(strCookie)) {}
    std::string GetRequestCookie(const std::string&) override { return m_strCookie; }

private:
    std::string m_strCookie;
};

void SetThinClientValue(const char* name, DWORD value) {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\ThinClient", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

// The head GenRequest writes, or "" when it refuses.
std::string Head(const std::string& url, const std::string& cookie = "",
                 const INTERNET_CACHE_ENTRY_INFO* entry = nullptr, BOOL post = FALSE,
                 std::string* host = nullptr) {
    CFixedCookies cookies(cookie);
    CRequestHeaderGenerator generator(&cookies, post, "75");
    EXPECT_TRUE(generator.AddHeader("Accept: */*\r\n"));
    vxtest::RecordingStream stream;
    const HRESULT hr = generator.GenRequest(url, &stream, entry, entry != nullptr);
    if (host)
        *host = generator.GetHost();
    return hr == S_OK ? stream.Data() : std::string();
}

std::string UserAgentLine() {
    return "User-Agent: " + CRequestHeaderGenerator::GetUserAgent() + "\r\n";
}

} // namespace

TEST(RequestHeaderGenerator, WritesTheProxyFormHeadWithTheHostAlone) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"http://www.example.test/a/b.html?q=1", "www.example.test"},
        {"http://www.example.test:8080", "www.example.test:8080"},
        // The user information of a URL never reaches the Host line.
        {"http://user:secret@www.example.test/x", "www.example.test"},
        {"http://www.example.test:80/", "www.example.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host;
        EXPECT_EQ(Head(c.url, "", nullptr, FALSE, &host), std::string("GET ") + c.url +
                                                              " HTTP/1.0\r\nTQ: 75\r\n" + "Accept: */*\r\n" +
                                                              UserAgentLine() + "Host: " + c.host + "\r\n");
        EXPECT_EQ(host, c.host);
    }
    EXPECT_EQ(Head("http://h.test/form", "", nullptr, TRUE).rfind("POST http://h.test/form HTTP/1.0\r\n", 0),
              0u);
}

TEST(RequestHeaderGenerator, NeverLetsATextWriteHeaderLinesOfItsOwn) {
    // A URL with a line break or a blank is refused, nothing written.
    for (const char* url : {"http://h.test/a\r\nX-Injected: 1", "http://h.test/a\nb", "http://h.test/a b",
                            "http://h.test/\x7f"}) {
        SCOPED_TRACE(url);
        CRequestHeaderGenerator generator(nullptr, FALSE, "75");
        vxtest::RecordingStream stream;
        EXPECT_EQ(generator.GenRequest(url, &stream, nullptr, FALSE), E_INVALIDARG);
        EXPECT_EQ(stream.Data(), "");
    }
    // Added texts must be whole header lines.
    CRequestHeaderGenerator generator(nullptr, FALSE, "75");
    const struct {
        const char* text;
        BOOL added;
    } cases[] = {
        {"Accept-Language: en\r\nReferer: http://r.test/\r\n", TRUE},
        {"Accept: a\r\n\r\nGET /evil HTTP/1.0\r\n", FALSE},
        {"Accept: a\nX: b\r\n", FALSE},
        {"Accept: a", FALSE},
        {"no colon\r\n", FALSE},
        {"Bad Name: x\r\n", FALSE},
        {"", FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(generator.AddHeader(c.text), c.added);
    }
    // A cookie text with a line break is left out; an empty one writes nothing.
    EXPECT_EQ(Head("http://h.test/", "a=b\r\nX-Injected: 1").find("Cookie"), std::string::npos);
    EXPECT_EQ(Head("http://h.test/", "").find("Cookie"), std::string::npos);
    EXPECT_NE(Head("http://h.test/", "a=b; c=d").find("\r\nCookie: a=b; c=d\r\n"), std::string::npos);
    // A QF text that is not one line becomes 0.
    CRequestHeaderGenerator badQF(nullptr, FALSE, "1\r\nX: y");
    vxtest::RecordingStream stream;
    EXPECT_EQ(badQF.GenRequest("http://h.test/", &stream, nullptr, FALSE), S_OK);
    EXPECT_NE(stream.Data().find("\r\nTQ: 0\r\n"), std::string::npos);
    EXPECT_EQ(badQF.GenRequest("http://h.test/", nullptr, nullptr, FALSE), E_FAIL);
}

TEST(RequestHeaderGenerator, AsksForACachedCopyWhoseTimeIsKnown) {
    INTERNET_CACHE_ENTRY_INFO entry{};
    // 1994-11-06 08:49:37 UTC.
    SYSTEMTIME st{1994, 11, 0, 6, 8, 49, 37, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &entry.LastModifiedTime));
    EXPECT_NE(
        Head("http://h.test/", "", &entry).find("\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"),
        std::string::npos);
    // A time whose low half is 0 is still a time.
    entry.LastModifiedTime.dwLowDateTime = 0;
    EXPECT_NE(Head("http://h.test/", "", &entry).find("If-Modified-Since: "), std::string::npos);
    entry.LastModifiedTime = FILETIME{0, 0};
    EXPECT_EQ(Head("http://h.test/", "", &entry).find("If-Modified-Since"), std::string::npos);
}

TEST(RequestHeaderGenerator, TakesTheQualityFactorFromTheRegistryWhenNotGiven) {
    const auto tq = [] {
        CRequestHeaderGenerator generator(nullptr, FALSE, "");
        vxtest::RecordingStream stream;
        generator.GenRequest("http://h.test/", &stream, nullptr, FALSE);
        const std::string& head = stream.Data();
        const size_t at = head.find("TQ: ");
        return head.substr(at, head.find("\r\n", at) - at);
    };
    EXPECT_EQ(tq(), "TQ: 0");
    SetThinClientValue("QF", 50);
    EXPECT_EQ(tq(), "TQ: 50");
}

TEST(MonikerSettings, ReadsTheServerAndTheConnectionLimit) {
    {
        CMonikerSettings settings;
        EXPECT_EQ(settings.GetMaxConnection(), 0u);
        EXPECT_EQ(settings.GetServerPort(), 0u);
    }
    SetThinClientValue("MaxConnection", 4);
    SetThinClientValue("ServerPort", 8450);
    CMonikerSettings settings;
    EXPECT_EQ(settings.GetMaxConnection(), 4u);
    EXPECT_EQ(settings.GetServerPort(), 8450u);
}

TEST(RequestHeaderGenerator, SendsTheBrowsersUserAgent) {
    std::string agent = "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)";
    ASSERT_EQ(
        UrlMkSetSessionOption(URLMON_OPTION_USERAGENT, agent.data(), static_cast<DWORD>(agent.size()), 0),
        S_OK);
    EXPECT_NE(Head("http://h.test/").find("\r\nUser-Agent: " + agent + "\r\n"), std::string::npos);
}
