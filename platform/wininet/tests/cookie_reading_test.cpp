/*
 * Checks the two cookie calls through their public interface, without the cookie store. The first
 * test runs Set-Cookie values against one URL and compares the fields or the error; the second
 * reads three cookies and asks which URLs they go with. Both are tables, so a new case is one more
 * row.
 */
#include <platform/errors.h>
#include <platform/wininet.h>

#include <gtest/gtest.h>

#include <string>

TEST(CookieReading, ReadsAndPlacesASetCookieAsTheStoreWould) {
    // The path of this URL is where the "/dir" expected of cookies without a Path comes from.
    const char* url = "http://www.example.test/dir/page.html";
    const struct {
        const char* text;
        BOOL read;
        DWORD error;
        const char* domain;
        BOOL hostOnly;
        const char* path;
        VXCOOKIE_LIFETIME lifetime;
    } cases[] = {
        {"a=b", TRUE, 0, "www.example.test", TRUE, "/dir", VXCOOKIE_SESSION},
        {"a=b; Domain=.Example.TEST; PATH=/", TRUE, 0, "example.test", FALSE, "/", VXCOOKIE_SESSION},
        {"a=b; max-age=100", TRUE, 0, "www.example.test", TRUE, "/dir", VXCOOKIE_PERSISTENT},
        {"a=b; Max-Age=0; Expires=Fri, 01 Jan 2100 00:00:00 GMT", TRUE, 0, "", TRUE, "", VXCOOKIE_EXPIRED},
        {"a=b; expires=Thu, 01 Jan 1970 00:00:01 GMT", TRUE, 0, "", TRUE, "", VXCOOKIE_EXPIRED},
        {"a=b; domain=com", FALSE, ERROR_ACCESS_DENIED, "", FALSE, "", VXCOOKIE_SESSION},
        {"a=b; domain=other.test", FALSE, ERROR_ACCESS_DENIED, "", FALSE, "", VXCOOKIE_SESSION},
        {"flag", FALSE, ERROR_INVALID_PARAMETER, "", FALSE, "", VXCOOKIE_SESSION},
        // Control characters (a tab aside) make the whole value void: they
        // would break the Cookie line the cookie is sent in.
        {"\r=1", FALSE, ERROR_INVALID_PARAMETER, "", FALSE, "", VXCOOKIE_SESSION},
        {"a=b\nX-Injected: 1", FALSE, ERROR_INVALID_PARAMETER, "", FALSE, "", VXCOOKIE_SESSION},
        {"a=b; Path=/\x7f", FALSE, ERROR_INVALID_PARAMETER, "", FALSE, "", VXCOOKIE_SESSION},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.text);
        VXCOOKIE cookie;
        // Cleared so that an error left by an earlier row cannot satisfy the check of this one.
        SetLastError(0);
        EXPECT_EQ(VxReadSetCookieA(url, c.text, &cookie), c.read);
        if (!c.read) {
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        // Every row that reads uses the pair "a=b", so name and value are not in the table.
        EXPECT_EQ(cookie.sName, "a");
        EXPECT_EQ(cookie.sValue, "b");
        EXPECT_EQ(cookie.nLifetime, c.lifetime);
        // An empty domain marks a row that is about lifetime alone; its host and path are not
        // compared.
        if (*c.domain) {
            EXPECT_EQ(cookie.sDomain, c.domain);
            EXPECT_EQ(cookie.bHostOnly, c.hostOnly);
            EXPECT_EQ(cookie.sPath, c.path);
        }
    }
}

TEST(CookieReading, TellsTheUrlsACookieGoesWith) {
    VXCOOKIE hostOnly, domain, secure;
    // Without Domain and Path this cookie is tied to the host itself and to "/dir". So "/dir" and
    // "/dir/x" match while "/dirx" and the host's subdomain do not. The reads are asserted because
    // the table below needs all three cookies filled.
    ASSERT_TRUE(VxReadSetCookieA("http://www.example.test/dir/p", "a=b", &hostOnly));
    // Domain widens this one to subdomains, yet "badexample.test" must fail, as no dot stands
    // before the matching end.
    ASSERT_TRUE(VxReadSetCookieA("http://www.example.test/", "c=d; Domain=example.test; Path=/", &domain));
    // Its host and path fit both of its rows, so the scheme alone decides between them.
    ASSERT_TRUE(VxReadSetCookieA("https://www.example.test/", "e=f; Secure; Path=/", &secure));
    const struct {
        const VXCOOKIE* cookie;
        const char* url;
        BOOL belongs;
    } cases[] = {
        {&hostOnly, "http://www.example.test/dir/x", TRUE},
        {&hostOnly, "http://www.example.test/dir", TRUE},
        {&hostOnly, "http://www.example.test/dirx", FALSE},
        {&hostOnly, "http://sub.www.example.test/dir/x", FALSE},
        {&hostOnly, "http://other.test/dir/x", FALSE},
        {&domain, "http://sub.example.test/any", TRUE},
        {&domain, "http://badexample.test/", FALSE},
        {&secure, "http://www.example.test/", FALSE},
        {&secure, "https://www.example.test/", TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(VxCookieBelongsToUrlA(c.cookie, c.url), c.belongs);
    }
}
