#include <platform/errors.h>
#include <platform/wininet.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Every part as pointers into the text.
struct Cracked {
    INTERNET_SCHEME scheme;
    INTERNET_PORT port;
    std::string schemeText, host, user, password, path, extra;
};

bool CrackToPointers(const char* url, Cracked* out, DWORD flags = 0) {
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength =
        parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
    if (!InternetCrackUrlA(url, 0, flags, &parts))
        return false;
    out->scheme = parts.nScheme;
    out->port = parts.nPort;
    out->schemeText.assign(parts.lpszScheme, parts.dwSchemeLength);
    out->host.assign(parts.lpszHostName, parts.dwHostNameLength);
    out->user.assign(parts.lpszUserName, parts.dwUserNameLength);
    out->password.assign(parts.lpszPassword, parts.dwPasswordLength);
    out->path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    out->extra.assign(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    return true;
}

TEST(CrackUrl, SplitsEveryPart) {
    const struct {
        const char* url;
        Cracked expected;
    } cases[] = {
        {"http://www.example.com/a/b.html?x=1#top",
         {INTERNET_SCHEME_HTTP, 80, "http", "www.example.com", "", "", "/a/b.html", "?x=1#top"}},
        {"HTTP://Host:8080", {INTERNET_SCHEME_HTTP, 8080, "HTTP", "Host", "", "", "", ""}},
        {"https://user:p%40ss@secure.example:444/p",
         {INTERNET_SCHEME_HTTPS, 444, "https", "secure.example", "user", "p%40ss", "/p", ""}},
        {"ftp://anon@files.example/pub/x.tar.gz",
         {INTERNET_SCHEME_FTP, 21, "ftp", "files.example", "anon", "", "/pub/x.tar.gz", ""}},
        {"http://a:b:c@h/", {INTERNET_SCHEME_HTTP, 80, "http", "h", "a", "b:c", "/", ""}},
        {"http://x@y@h/", {INTERNET_SCHEME_HTTP, 80, "http", "h", "x@y", "", "/", ""}},
        {"http://[::1]:8081/v6", {INTERNET_SCHEME_HTTP, 8081, "http", "[::1]", "", "", "/v6", ""}},
        {"http://h:/empty-port", {INTERNET_SCHEME_HTTP, 80, "http", "h", "", "", "/empty-port", ""}},
        {"http://h/path#frag?not-query",
         {INTERNET_SCHEME_HTTP, 80, "http", "h", "", "", "/path", "#frag?not-query"}},
        {"vcrop://server/img", {INTERNET_SCHEME_UNKNOWN, 0, "vcrop", "server", "", "", "/img", ""}},
        {"mailto:someone@example.com",
         {INTERNET_SCHEME_MAILTO, 0, "mailto", "", "", "", "someone@example.com", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Cracked got;
        ASSERT_TRUE(CrackToPointers(c.url, &got));
        EXPECT_EQ(got.scheme, c.expected.scheme);
        EXPECT_EQ(got.port, c.expected.port);
        EXPECT_EQ(got.schemeText, c.expected.schemeText);
        EXPECT_EQ(got.host, c.expected.host);
        EXPECT_EQ(got.user, c.expected.user);
        EXPECT_EQ(got.password, c.expected.password);
        EXPECT_EQ(got.path, c.expected.path);
        EXPECT_EQ(got.extra, c.expected.extra);
    }
}

TEST(CrackUrl, APartTheUrlLacksIsANullPointer) {
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = parts.dwUrlPathLength = 1;
    const char url[] = "mailto:someone@example.com";
    ASSERT_TRUE(InternetCrackUrlA(url, 0, 0, &parts));
    EXPECT_EQ(parts.lpszHostName, nullptr);
    EXPECT_EQ(parts.dwHostNameLength, 0u);
    EXPECT_EQ(parts.lpszUrlPath, url + 7);
}

TEST(CrackUrl, RefusesWhatIsNotAUrl) {
    const struct {
        const char* url;
        DWORD error;
    } cases[] = {
        {"www.example.com/no-scheme", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"/relative/path", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"1http://h/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"http://h:65536/", ERROR_INTERNET_INVALID_URL},
        {"http://h:8o/", ERROR_INTERNET_INVALID_URL},
        {"http://h:-1/", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Cracked got;
        SetLastError(0);
        EXPECT_FALSE(CrackToPointers(c.url, &got));
        EXPECT_EQ(GetLastError(), c.error);
    }
    URL_COMPONENTSA wrongSize{};
    wrongSize.dwStructSize = sizeof wrongSize - 1;
    EXPECT_FALSE(InternetCrackUrlA("http://h/", 0, 0, &wrongSize));
}

TEST(CrackUrl, BuffersGetTheTextAndANulOrTheSizeNeeded) {
    char host[6], path[64], extra[64];
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = sizeof extra;
    // The length given limits the text read: the rest is not part of it.
    const char url[] = "http://hoster/a%20b?q=%41IGNORED";
    SetLastError(0);
    EXPECT_FALSE(InternetCrackUrlA(url, sizeof url - 1 - 7, ICU_DECODE, &parts));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(parts.dwHostNameLength, 7u) << "\"hoster\" and its NUL";
    EXPECT_STREQ(path, "/a b") << "the other parts are still given, decoded";
    EXPECT_EQ(parts.dwUrlPathLength, 4u);
    EXPECT_STREQ(extra, "?q=A");

    // Decoding needs a buffer: a pointer into the text cannot be decoded.
    Cracked got;
    SetLastError(0);
    EXPECT_FALSE(CrackToPointers("http://h/a%20b", &got, ICU_DECODE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

std::string Combine(const char* base, const char* relative, DWORD flags = 0) {
    char buffer[512];
    DWORD length = sizeof buffer;
    if (!InternetCombineUrlA(base, relative, buffer, &length, flags))
        return "error " + std::to_string(GetLastError());
    EXPECT_EQ(length, std::char_traits<char>::length(buffer));
    return buffer;
}

TEST(CombineUrl, ResolvesReferencesAsBrowsersDo) {
    const char* base = "http://a/b/c/d;p?q";
    const struct {
        const char* relative;
        const char* expected;
    } cases[] = {
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g/"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g/../h", "http://a/b/c/h"},
        {"https://other:8443/x/../y", "https://other:8443/y"},
        {"", "http://a/b/c/d;p?q"},
        {"#s", "http://a/b/c/d;p?q#s"},
        // No scheme begins with a dot or a digit: a colon there is part of a path.
        {".:/x", "http://a/b/c/.:/x"},
        {"1a:b", "http://a/b/c/1a:b"},
        // A file URL's path always begins with its slash, so that it never reads as a host.
        {"fILe:I:Le//x", "file:///I:Le//x"},
        {"file:x/..", "file:///"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(Combine(base, c.relative), c.expected);
    }
}

TEST(CombineUrl, EscapesByTheFlags) {
    EXPECT_EQ(Combine("http://h/dir/", "a b<c>.html"), "http://h/dir/a%20b%3Cc%3E.html");
    EXPECT_EQ(Combine("http://h/dir/", "a b<c>.html", ICU_ENCODE_SPACES_ONLY), "http://h/dir/a%20b<c>.html");
    EXPECT_EQ(Combine("http://h/", "p q?r s", ICU_BROWSER_MODE), "http://h/p%20q?r s");
    EXPECT_EQ(Combine("http://h/", "a%41b", ICU_DECODE), "http://h/aAb");
    EXPECT_EQ(Combine("http://h/", "%7Euser"), "http://h/%7Euser") << "existing escapes are kept";
}

TEST(CombineUrl, TheBufferRule) {
    char small[10];
    DWORD length = sizeof small;
    SetLastError(0);
    EXPECT_FALSE(InternetCombineUrlA("http://host/", "page.html", small, &length, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, sizeof "http://host/page.html");
    char exact[sizeof "http://host/page.html"];
    length = sizeof exact;
    ASSERT_TRUE(InternetCombineUrlA("http://host/", "page.html", exact, &length, 0));
    EXPECT_EQ(length, sizeof exact - 1);
    EXPECT_STREQ(exact, "http://host/page.html");

    length = sizeof exact;
    SetLastError(0);
    EXPECT_FALSE(InternetCombineUrlA("not a url", "page.html", exact, &length, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
}

TEST(CanonicalizeUrl, CanonicalFormsOfOneUrl) {
    const struct {
        const char* url;
        DWORD flags;
        const char* expected;
    } cases[] = {
        {"http://h", 0, "http://h/"},
        {"HTTP://h/a/./b/../c", 0, "http://h/a/c"},
        {"http://h/a b", ICU_BROWSER_MODE, "http://h/a%20b"},
        {"http://h/p?q r#f g", ICU_BROWSER_MODE, "http://h/p?q r#f g"},
        {"http://u:pw@h:81/x", 0, "http://u:pw@h:81/x"},
        {"vcrop://srv/img?id=3", 0, "vcrop://srv/img?id=3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        char buffer[256];
        DWORD length = sizeof buffer;
        ASSERT_TRUE(InternetCanonicalizeUrlA(c.url, buffer, &length, c.flags)) << GetLastError();
        EXPECT_STREQ(buffer, c.expected);
    }
    char buffer[64];
    DWORD length = sizeof buffer;
    EXPECT_FALSE(InternetCanonicalizeUrlA("relative/only", buffer, &length, 0));
}

TEST(ConnectedState, AlwaysOnLineThroughTheLan) {
    DWORD flags = 0;
    EXPECT_TRUE(InternetGetConnectedState(&flags, 0));
    EXPECT_TRUE(flags & INTERNET_CONNECTION_LAN);
    EXPECT_FALSE(flags & INTERNET_CONNECTION_OFFLINE);
    EXPECT_TRUE(InternetAutodial(INTERNET_AUTODIAL_FORCE_ONLINE, nullptr));
}

} // namespace
