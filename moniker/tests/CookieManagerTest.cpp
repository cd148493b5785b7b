#include "moniker/CookieManager.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

#include <platform/wininet.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kPage = "http://www.example.test/shop/cart";

std::string Cookies(CCookieManager& manager, const std::string& url = kPage) {
    std::string text = "unset";
    EXPECT_EQ(manager.GetCookie(url, text), S_OK);
    return text;
}

std::string StoreCookies(const std::string& url = kPage) {
    CCookieManager empty;
    return Cookies(empty, url);
}

} // namespace

TEST(CookieManager, HoldsBackSessionCookiesOfARedirectUntilTheRequestEnds) {
    {
        CCookieManager manager;
        ASSERT_TRUE(InternetSetCookieA(kPage.c_str(), nullptr, "stored=1; Path=/"));
        EXPECT_EQ(manager.AddCookie(kPage, "visit=abc; path=/shop", 302), S_OK);
        EXPECT_EQ(StoreCookies(), "stored=1") << "not in the store yet";
        EXPECT_EQ(Cookies(manager), "stored=1; visit=abc") << "after the store's cookies";
        // The same name, domain and path again: only the later one.
        EXPECT_EQ(manager.AddCookie(kPage, "visit=def; path=/shop", 401), S_OK);
        EXPECT_EQ(Cookies(manager), "stored=1; visit=def");
        // Only to the host and the path it belongs to: not to the redirect's
        // target on another host.
        EXPECT_EQ(Cookies(manager, "http://other.test/shop/"), "");
        EXPECT_EQ(Cookies(manager, "http://www.example.test/about"), "stored=1");
    }
    // Handed to the store at the end (which puts longer paths first).
    EXPECT_EQ(StoreCookies(), "visit=def; stored=1");
}

TEST(CookieManager, AHeldBackCookieReplacesOnlyThePairOfItsOwnName) {
    ASSERT_TRUE(InternetSetCookieA(kPage.c_str(), nullptr, "sid=store; Path=/"));
    ASSERT_TRUE(InternetSetCookieA(kPage.c_str(), nullptr, "id=old; Path=/"));
    CCookieManager manager;
    EXPECT_EQ(manager.AddCookie(kPage, "id=new; Path=/", 302), S_OK);
    EXPECT_EQ(Cookies(manager), "sid=store; id=new");
}

TEST(CookieManager, PassesPersistentAndDeletingCookiesStraightToTheStore) {
    CCookieManager manager;
    EXPECT_EQ(manager.AddCookie(kPage, "keep=1; Max-Age=3600; Path=/", 302), S_OK);
    EXPECT_EQ(manager.AddCookie(kPage, "long=2; EXPIRES=Fri, 01 Jan 2100 00:00:00 GMT; Path=/", 302), S_OK);
    EXPECT_EQ(StoreCookies(), "keep=1; long=2");
    EXPECT_EQ(manager.AddCookie(kPage, "gone=1; Path=/", 302), S_OK);
    EXPECT_EQ(manager.AddCookie(kPage, "gone=1; Path=/; expires=Thu, 01 Jan 1970 00:00:01 GMT", 302), S_OK);
    EXPECT_EQ(manager.AddCookie(kPage, "keep=1; Path=/; Max-Age=0", 302), S_OK);
    EXPECT_EQ(Cookies(manager), "long=2");
    // A 200 stores at once, and hands over what was held back.
    EXPECT_EQ(manager.AddCookie(kPage, "held=1; Path=/", 302), S_OK);
    EXPECT_EQ(manager.AddCookie(kPage, "now=1; Path=/", 200), S_OK);
    EXPECT_EQ(StoreCookies(), "long=2; held=1; now=1");
}

TEST(CookieManager, RefusesDomainsTheResponseMayNotSet) {
    const std::string page = "http://www.example.com/";
    CCookieManager manager;
    const struct {
        const char* text;
        HRESULT result;
    } cases[] = {
        {"planted=1; Domain=com", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},        // a public suffix
        {"planted=2; domain=other.test", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)}, // another site
        {"flag", HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER)},                     // no cookie at all
        {"shared=3; DOMAIN=.Example.com; PATH=/", S_OK},                           // its own site
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(manager.AddCookie(page, c.text, 302), c.result);
    }
    EXPECT_EQ(Cookies(manager, "http://shop.example.com/x"), "shared=3");
    EXPECT_EQ(Cookies(manager, "http://www.other.com/"), "");
}

// Two browser processes of the user: persistent cookies meet in the store,
// held-back session cookies stay with the process whose request got them.
TEST(CookieManager, PersistentCookiesReachTheUsersOtherBrowserProcesses) {
    ASSERT_TRUE(InternetSetCookieA(kPage.c_str(), nullptr, "fromparent=1; Max-Age=3600; Path=/"));
    const vxtest::ProgramResult child =
        vxtest::RunProgram({vxtest::BinDir() + "/moniker_cookie_helper", kPage, "302",
                            "fromchild=2; Max-Age=3600; Path=/", "childsession=3; Path=/"});
    ASSERT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.out, "fromparent=1; fromchild=2; childsession=3\n");
    EXPECT_EQ(StoreCookies(), "fromparent=1; fromchild=2") << "the child's session cookie went with it";
}
