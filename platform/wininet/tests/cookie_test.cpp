/*
 * Checks cookies from two sides: the date and Set-Cookie parsers are called directly with tables
 * of input, and the store is driven through InternetSetCookieA and InternetGetCookieA. The store
 * tests mostly set cookies for one URL and compare the whole text a request to another would
 * carry, so scope, order and expiry show in one string. No teardown clears the store, so the tests
 * use hosts of their own, and the limit test allows for cookies left by earlier ones. A helper
 * process shows which cookies cross to other processes.
 */
#include <platform/errors.h>
#include <platform/wininet.h>

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"
#include "wininet/cookie_date.h"
#include "wininet/set_cookie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Makes two calls: the first, without a buffer, learns the size and the second fills the text. No
// cookies gives an empty string, while another failure gives "error " and its code, so a
// comparison with "" cannot pass by accident.
std::string Get(const std::string& url) {
    DWORD size = 0;
    if (!InternetGetCookieA(url.c_str(), nullptr, nullptr, &size))
        return GetLastError() == ERROR_NO_MORE_ITEMS ? "" : "error " + std::to_string(GetLastError());
    std::string text(size, '\0');
    if (!InternetGetCookieA(url.c_str(), nullptr, text.data(), &size))
        return "error " + std::to_string(GetLastError());
    // The size counts the terminating NUL, so "a=b" comes back as 4 and is cut to 3.
    text.resize(size - 1);
    return text;
}

// How many cookies a request to url carries.
size_t CountFor(const std::string& url) {
    const std::string text = Get(url);
    // Semicolons stand between cookies, so two of them mean three cookies. Empty text is handled
    // apart because it would otherwise count as one; an error text from Get does count as one.
    return text.empty() ? 0 : static_cast<size_t>(std::count(text.begin(), text.end(), ';')) + 1;
}

TEST(CookieDate, ReadsWhatBrowsersRead) {
    // An empty optional means the text is refused. Seconds count from 1970, so 1601 is negative:
    // 134774 days of 86400 seconds before it make -11644473600. The 1600 row is refused for its
    // year alone.
    const struct {
        const char* text;
        std::optional<int64_t> seconds;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0}, // the usual way to delete a cookie
        {"Wed, 09 Jun 2021 10:18:14 GMT", 1623233894},
        {"09 Jun 21 10:18:14", 1623233894}, // two-digit years below 70 are 20xx
        {"Fri, 31 Dec 1999 23:59:59", 946684799},
        {"Thu, 01 Jan 1601 00:00:00 GMT", -11644473600},
        {"Sun, 06 Nov 1994", std::nullopt},              // no time
        {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt}, // no such day
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1600 08:49:37 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::ParseCookieDate(c.text), c.seconds);
    }
}

TEST(SetCookie, AttributesAsRfc6265ReadsThem) {
    // The parser takes the current time as an argument, so a fixed one makes relative ages exact:
    // Max-Age=60 gives 1000000060, and wins over an Expires in the same text. An age of zero or
    // below gives INT64_MIN, which is before any real time.
    const int64_t now = 1'000'000'000;
    // Rows with ok false check only the refusal; their other columns are not compared. An empty
    // domain or path stands for an attribute that was absent or ignored, such as "path=relative".
    const struct {
        const char* text;
        bool ok;
        const char* name;
        const char* value;
        std::optional<int64_t> expires;
        const char* domain;
        const char* path;
        bool secure, httpOnly;
    } cases[] = {
        {"id=a3fWa; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Secure; HttpOnly", true, "id", "a3fWa", 1445412480,
         "", "", true, true},
        {" sid = x y ; path=/docs ; DOMAIN=.Example.COM", true, "sid", "x y", std::nullopt, "example.com",
         "/docs", false, false},
        {"a=b; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT", true, "a", "b", now + 60, "", "", false,
         false},
        {"a=b; Max-Age=0", true, "a", "b", INT64_MIN, "", "", false, false},
        {"a=b; Max-Age=-5", true, "a", "b", INT64_MIN, "", "", false, false},
        {"a=b; Max-Age=soon; expires=nonsense", true, "a", "b", std::nullopt, "", "", false, false},
        {"a=b; path=relative", true, "a", "b", std::nullopt, "", "", false, false},
        {"a=b; domain=", true, "a", "b", std::nullopt, "", "", false, false},
        {"a=; secure=whatever", true, "a", "", std::nullopt, "", "", true, false},
        {"a=b=c", true, "a", "b=c", std::nullopt, "", "", false, false},
        {"novalue", false, "", "", std::nullopt, "", "", false, false},
        {"=value", false, "", "", std::nullopt, "", "", false, false},
        {"", false, "", "", std::nullopt, "", "", false, false},
        {"; a=b", false, "", "", std::nullopt, "", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto cookie = platform::ParseSetCookie(c.text, now);
        // This has to stop the test on a mismatch, because the checks below dereference the
        // optional.
        ASSERT_EQ(cookie.has_value(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(cookie->name, c.name);
        EXPECT_EQ(cookie->value, c.value);
        EXPECT_EQ(cookie->expires, c.expires);
        EXPECT_EQ(cookie->domain, c.domain);
        EXPECT_EQ(cookie->path, c.path);
        EXPECT_EQ(cookie->secure, c.secure);
        EXPECT_EQ(cookie->httpOnly, c.httpOnly);
    }
}

// An error of 0 means the cookie is accepted. The refused domains are a sibling, one below the
// host, two public suffixes, a text suffix that does not begin at a dot ("ite.example") and a
// piece of an IP address.
TEST(Cookies, DomainsArePermittedByTheHostAndThePublicSuffixList) {
    const struct {
        const char* url;
        const char* text;
        DWORD error;
    } cases[] = {
        {"http://www.site.example/", "own=1; domain=site.example", 0},
        {"http://www.site.example/", "host=1", 0},
        {"http://www.site.example/", "other=1; domain=other.example", ERROR_ACCESS_DENIED},
        {"http://www.site.example/", "deeper=1; domain=x.www.site.example", ERROR_ACCESS_DENIED},
        {"http://www.site.example/", "suffix=1; domain=example", ERROR_ACCESS_DENIED},
        {"http://shop.example.co.uk/", "suffix=1; domain=co.uk", ERROR_ACCESS_DENIED},
        {"http://www.site.example/", "part=1; domain=ite.example", ERROR_ACCESS_DENIED},
        {"http://127.0.0.1:8080/", "ip=1; domain=0.0.1", ERROR_ACCESS_DENIED},
        {"http://127.0.0.1:8080/", "ip=1", 0},
        {"not a url", "a=1", ERROR_INVALID_PARAMETER},
        {"http://www.site.example/", "no pair", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Clearing the last error shows that the code compared below comes from this call and not
        // from an earlier row.
        SetLastError(0);
        EXPECT_EQ(InternetSetCookieA(c.url, nullptr, c.text), c.error == 0 ? TRUE : FALSE);
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    // The full comparison also proves that no refused cookie was stored. own=1 names the parent
    // domain, so the parent and deeper hosts get it, while notsite.example only ends in the same
    // letters.
    EXPECT_EQ(Get("http://www.site.example/"), "own=1; host=1");
    EXPECT_EQ(Get("http://site.example/"), "own=1") << "a host-only cookie stays with its host";
    EXPECT_EQ(Get("http://a.www.site.example/"), "own=1");
    EXPECT_EQ(Get("http://notsite.example/"), "");
    EXPECT_EQ(Get("http://127.0.0.1:9999/"), "ip=1") << "ports do not separate cookies";
}

// The cookies are set in another order than they are sent, so both sort rules show. dir and named
// tie on /catalog/items, root and safe tie on "/", and within each tie the older goes first.
TEST(Cookies, PathsSecureAndOrder) {
    // A cookie without a path attribute gets the directory of this URL, without the last slash.
    const char* site = "https://shop.example/catalog/items/list.html";
    ASSERT_TRUE(InternetSetCookieA(site, nullptr, "dir=1")); // path /catalog/items
    ASSERT_TRUE(InternetSetCookieA(site, nullptr, "root=1; path=/"));
    ASSERT_TRUE(InternetSetCookieA(site, nullptr, "cat=1; path=/catalog"));
    ASSERT_TRUE(InternetSetCookieA(site, nullptr, "safe=1; path=/; Secure; HttpOnly"));
    // Name and value can also come as separate arguments; this one takes the same default path as
    // dir.
    ASSERT_TRUE(InternetSetCookieA(site, "named", "2"));
    EXPECT_EQ(Get("https://shop.example/catalog/items/other"), "dir=1; named=2; cat=1; root=1; safe=1")
        << "longer paths first, then older first; HttpOnly cookies are given to the system's own callers";
    EXPECT_EQ(Get("http://shop.example/catalog/"), "cat=1; root=1") << "secure cookies only over https";
    EXPECT_EQ(Get("http://shop.example/catalogue"), "root=1") << "a path matches at a \"/\" only";
    EXPECT_EQ(Get("http://shop.example/CATALOG/items/"), "root=1") << "paths keep their case";

    // Replacing a cookie keeps its place; an expired one deletes it.
    ASSERT_TRUE(InternetSetCookieA(site, nullptr, "cat=replaced; path=/catalog"));
    // With no path given, the default is /catalog/items again, which is what makes this hit the
    // stored dir. For the same reason root has to repeat path=/ below.
    ASSERT_TRUE(InternetSetCookieA(site, nullptr, "dir=gone; expires=Thu, 01 Jan 1970 00:00:00 GMT"));
    EXPECT_EQ(Get("https://shop.example/catalog/items/x"), "named=2; cat=replaced; root=1; safe=1");
    ASSERT_TRUE(InternetSetCookieA(site, nullptr, "root=; Max-Age=0; path=/"));
    // safe=1 is still stored and is missing here only because the URL is http.
    EXPECT_EQ(Get("http://shop.example/"), "");
}

TEST(Cookies, TheBufferRule) {
    ASSERT_TRUE(InternetSetCookieA("http://b.example/", nullptr, "name=value"));
    DWORD size = 0;
    ASSERT_TRUE(InternetGetCookieA("http://b.example/", nullptr, nullptr, &size));
    // sizeof counts the literal's NUL as the call does: 10 characters and 1 make 11.
    EXPECT_EQ(size, sizeof "name=value");
    char small[5];
    size = sizeof small;
    SetLastError(0);
    EXPECT_FALSE(InternetGetCookieA("http://b.example/", nullptr, small, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The failed call still reports the full 11 bytes, so a caller can allocate and try again.
    EXPECT_EQ(size, sizeof "name=value");
    SetLastError(0);
    EXPECT_FALSE(InternetGetCookieA("http://none.example/", nullptr, nullptr, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    // size went in as 11, so the zero was written by the failing call.
    EXPECT_EQ(size, 0u) << "a size probe sees no text";
}

TEST(Cookies, PersistentCookiesAreSharedWithTheUsersOtherProcessesSessionCookiesAreNot) {
    ASSERT_TRUE(InternetSetCookieA("http://shared.example/", nullptr, "kept=1; Max-Age=3600"));
    // Without Max-Age or Expires this is a session cookie, which stays in the process that set it.
    ASSERT_TRUE(InternetSetCookieA("http://shared.example/", nullptr, "session=1"));
    {
        vxtest::ChildProcess child(
            {vxtest::BinDir() + "/wininet_test_helper", "get-cookie", "http://shared.example/"});
        ASSERT_TRUE(child.Started());
        // The helper is a separate process with no session cookies from here, so it prints the
        // persistent one alone.
        EXPECT_EQ(child.ReadLine(), "kept=1");
        EXPECT_EQ(child.Finish(), 0);
    }
    // And the other way: what another process stores is seen here at once.
    {
        vxtest::ChildProcess child({vxtest::BinDir() + "/wininet_test_helper", "set-cookie",
                                    "http://shared.example/",
                                    "fromchild=2; expires=Fri, 01 Jan 2100 00:00:00 GMT"});
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Finish(), 0);
    }
    // The paths are equal, so age decides: the child's cookie comes last, and the session cookie
    // keeps its place between the persistent ones.
    EXPECT_EQ(Get("http://shared.example/"), "kept=1; session=1; fromchild=2");
}

// A site must not fill the user's disk, or every request's header, with
// cookies: at most 180 a domain and 3000 in all, the oldest giving way, and
// none larger than 4096 bytes of name and value.
TEST(Cookies, TheStoreKeepsBrowsersLimits) {
    const std::string site = "http://many.example/";
    // 185 cookies against a limit of 180 push out five, c0 to c4, which leaves c5 at the front.
    for (int i = 0; i < 185; ++i) {
        // Session and persistent cookies count alike.
        const std::string cookie = "c" + std::to_string(i) + "=1" + (i % 2 ? "; Max-Age=3600" : "");
        ASSERT_TRUE(InternetSetCookieA(site.c_str(), nullptr, cookie.c_str())) << i;
    }
    const std::string kept = Get(site);
    EXPECT_EQ(CountFor(site), 180u);
    // The equals sign in the search keeps c4 apart from c40 to c49.
    EXPECT_EQ(kept.find("c4="), std::string::npos) << "the oldest gave way";
    EXPECT_TRUE(kept.starts_with("c5=1; ")) << kept.substr(0, 40);
    EXPECT_NE(kept.find("c184=1"), std::string::npos);

    // Across domains: 17 more domains of 180 bring the store past 3000 (the
    // test process's earlier cookies included); the oldest, many.example's
    // first ones, go first.
    for (int d = 0; d < 17; ++d) {
        // 17 domains of 180 make 3060, and with the 180 of many.example 3240, so at least 240
        // cookies have to go.
        const std::string other = "http://d" + std::to_string(d) + ".example/";
        for (int i = 0; i < 180; ++i) {
            const std::string cookie = "k" + std::to_string(i) + "=1; Max-Age=3600";
            ASSERT_TRUE(InternetSetCookieA(other.c_str(), nullptr, cookie.c_str()));
        }
    }
    // Cookies of earlier tests are not in this sum, so it can only be held to an upper bound.
    size_t total = CountFor(site);
    for (int d = 0; d < 17; ++d)
        total += CountFor("http://d" + std::to_string(d) + ".example/");
    EXPECT_LE(total, 3000u);
    EXPECT_EQ(CountFor("http://d16.example/"), 180u) << "the newest domain kept everything";
    EXPECT_LT(CountFor(site), 180u) << "the oldest domain gave way";

    // The limit leaves out the equals sign: 3 bytes of name and 4093 of value make 4096. One more
    // byte is refused, and the stored cookie stays as it was.
    const std::string largest = "big=" + std::string(4096 - 3, 'v');
    EXPECT_TRUE(InternetSetCookieA("http://big.example/", nullptr, largest.c_str()));
    EXPECT_FALSE(InternetSetCookieA("http://big.example/", nullptr, (largest + "v").c_str()));
    EXPECT_EQ(Get("http://big.example/"), largest);
}

} // namespace
