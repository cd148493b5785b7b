/*
 * Checks the conversions between UTF-16 and narrow text, which is UTF-8 under CP_ACP as well as
 * CP_UTF8. The first test takes each sample through a sizing call, a narrowing call and a widening
 * call. The second covers NUL-terminated input, a buffer that is too small, ill-formed text in
 * both directions and a refused code page.
 */
#include <platform/code_pages.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePages, WideAndNarrowTextRoundTrip) {
    const struct {
        const char* what;
        std::u16string wide;
        std::string narrow;
    } cases[] = {
        {"ASCII", u"http://host/", "http://host/"},
        {"two and three bytes", u"\u00e9\u3042", "\xc3\xa9\xe3\x81\x82"},
        {"a surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
        {"an embedded NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null buffer of size 0 asks only for the byte count. It asks under CP_ACP while the
        // conversion below uses CP_UTF8, so the two must encode alike.
        const int bytes = WideCharToMultiByte(CP_ACP, 0, c.wide.data(), static_cast<int>(c.wide.size()),
                                              nullptr, 0, nullptr, nullptr);
        ASSERT_EQ(bytes, static_cast<int>(c.narrow.size()));
        std::string narrow(static_cast<size_t>(bytes), '\0');
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, c.wide.data(), static_cast<int>(c.wide.size()),
                                      narrow.data(), bytes, nullptr, nullptr),
                  bytes);
        EXPECT_EQ(narrow, c.narrow);
        // Sized in UTF-16 units, not characters: the surrogate pair takes 2 units here and 4 bytes
        // in the narrow text.
        std::u16string wide(c.wide.size(), u'\0');
        EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, c.narrow.data(), static_cast<int>(c.narrow.size()),
                                      wide.data(), static_cast<int>(wide.size())),
                  static_cast<int>(c.wide.size()));
        EXPECT_EQ(wide, c.wide);
    }
}

TEST(CodePages, TerminatorsBuffersAndIllFormedText) {
    // -1: the NUL is converted and counted.
    char narrow[8];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, narrow, sizeof narrow, nullptr, nullptr), 4);
    EXPECT_STREQ(narrow, "abc");
    SetLastError(0);
    // Ten letters and the NUL need 11 bytes, and narrow has 8.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcdefghij", -1, narrow, sizeof narrow, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // A lone surrogate, an overlong form, a stray continuation byte, a cut sequence.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    // The expected literal is split because "\xbdb" would read the b as another hex digit.
    EXPECT_EQ(platform::NarrowText(std::u16string_view(lone, 3)), "a\xef\xbf\xbd"
                                                                  "b");
    // Replacement goes byte by byte: the cut sequence E3 81 gives two U+FFFD, not one.
    EXPECT_EQ(platform::WideText("\xc0\xaf|\x80|\xe3\x81"), u"\ufffd\ufffd|\ufffd|\ufffd\ufffd");
    WCHAR wide[8];
    SetLastError(0);
    // With this flag the same overlong form fails the call instead of being replaced.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\xc0\xaf", 2, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(932, 0, "a", 1, wide, 8), 0) << "no other code page";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace
