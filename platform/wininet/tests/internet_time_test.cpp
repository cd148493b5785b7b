/*
 * Checks the conversion between SYSTEMTIME and HTTP date text in both directions. Writing needs a
 * known format, a real date and room for the whole text; reading takes the three HTTP forms, and
 * the last test feeds written text back to the reader.
 */
#include <platform/errors.h>
#include <platform/kernel.h>
#include <platform/wininet.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InternetTime, WritesTheRfc1123Form) {
    char text[INTERNET_RFC1123_BUFSIZE];
    // The third field is the day of the week and the fourth the day of the month, hence 0 before
    // 6.
    const SYSTEMTIME st{1994, 11, 0, 6, 8, 49, 37, 0};
    ASSERT_TRUE(InternetTimeFromSystemTimeA(&st, INTERNET_RFC1123_FORMAT, text, sizeof text));
    EXPECT_STREQ(text, "Sun, 06 Nov 1994 08:49:37 GMT") << "the day of the week is worked out, not read";

    SetLastError(0);
    // The text has 29 characters and needs 30 bytes with its NUL, so 29 bytes are refused although
    // the characters alone would fit.
    EXPECT_FALSE(InternetTimeFromSystemTimeA(&st, INTERNET_RFC1123_FORMAT, text, sizeof text - 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A format other than the RFC 1123 one fails, and so does 30 February below.
    EXPECT_FALSE(InternetTimeFromSystemTimeA(&st, 1, text, sizeof text));
    const SYSTEMTIME bad{1994, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_FALSE(InternetTimeFromSystemTimeA(&bad, INTERNET_RFC1123_FORMAT, text, sizeof text));
}

TEST(InternetTime, ReadsTheThreeHttpForms) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", true},  // RFC 1123
        {"Sunday, 06-Nov-94 08:49:37 GMT", true}, // RFC 850, two-digit year
        {"Sun Nov  6 08:49:37 1994", true},       // asctime
        {"Sun, 06 Nov 1994", false},
        {"yesterday", false},
        {"", false},
        {"Sun, 32 Nov 1994 08:49:37 GMT", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SYSTEMTIME st{};
        SetLastError(0);
        EXPECT_EQ(InternetTimeToSystemTimeA(c.text, &st, 0), c.ok ? TRUE : FALSE);
        if (c.ok) {
            EXPECT_EQ(st.wYear, 1994);
            EXPECT_EQ(st.wMonth, 11);
            EXPECT_EQ(st.wDay, 6);
            // Sunday is 0. The same fields are expected from all three forms, so the year 94 has
            // to become 1994.
            EXPECT_EQ(st.wDayOfWeek, 0);
            EXPECT_EQ(st.wHour, 8);
            EXPECT_EQ(st.wMinute, 49);
            EXPECT_EQ(st.wSecond, 37);
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
    }
    SYSTEMTIME st;
    EXPECT_FALSE(InternetTimeToSystemTimeA(nullptr, &st, 0));
}

TEST(InternetTime, WhatIsWrittenReadsBack) {
    char text[INTERNET_RFC1123_BUFSIZE];
    // 31 December 2037 is a Thursday, so the 0 here does not fit the date, and the conversion must
    // succeed all the same.
    const SYSTEMTIME st{2037, 12, 0, 31, 23, 59, 58, 0};
    ASSERT_TRUE(InternetTimeFromSystemTimeA(&st, INTERNET_RFC1123_FORMAT, text, sizeof text));
    SYSTEMTIME back{};
    ASSERT_TRUE(InternetTimeToSystemTimeA(text, &back, 0));
    EXPECT_EQ(back.wYear, 2037);
    EXPECT_EQ(back.wSecond, 58);
}

} // namespace
