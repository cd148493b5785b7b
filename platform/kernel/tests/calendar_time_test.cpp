/*
 * Tests the conversions between SYSTEMTIME and FILETIME, a count of 100-nanosecond ticks since
 * 1601, along with the order of file times and the agreement of the system time with the C++
 * clock. The expected ticks are constants, so that equal errors in the two directions of the
 * conversion cannot cancel out.
 */
#include <platform/errors.h>
#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms = 0) {
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    st.wMilliseconds = ms;
    return st;
}

TEST(CalendarTime, FileTimesAndSystemTimesRoundTrip) {
    const struct {
        const char* what;
        SYSTEMTIME time;
        ULONGLONG ticks;
        WORD dayOfWeek;
    } cases[] = {
        {"the first instant", Time(1601, 1, 1, 0, 0, 0), 0, 1},
        {"1970", Time(1970, 1, 1, 0, 0, 0), 116444736000000000ull, 4},
        {"a leap day with milliseconds", Time(2024, 2, 29, 23, 59, 59, 999), 133537247999990000ull, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        EXPECT_EQ((ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime, c.ticks);
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        // Time() leaves the day of the week at 0, so it has to be computed here: Sunday is 0, and
        // 1 January 1601 was a Monday, 1.
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
    }
    // One fault each: 29 February in a common year, a year before 1601, month 13 and hour 24.
    const SYSTEMTIME invalid[] = {Time(2023, 2, 29, 0, 0, 0), Time(1600, 12, 31, 0, 0, 0),
                                  Time(2000, 13, 1, 0, 0, 0), Time(2000, 1, 1, 24, 0, 0)};
    for (const SYSTEMTIME& st : invalid) {
        FILETIME ft;
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // The low half comes first, so this sets the top bit of the 64-bit count.
    const FILETIME beyond{0, 0x80000000};
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&beyond, &st));

    // These are 2^32 + 5 and 2 * 2^32; comparing the low halves first would put them the wrong way
    // round.
    FILETIME earlier{5, 1}, later{0, 2};
    EXPECT_EQ(CompareFileTime(&earlier, &later), -1) << "the high halves decide first";
    EXPECT_EQ(CompareFileTime(&later, &earlier), 1);
    EXPECT_EQ(CompareFileTime(&later, &later), 0);
}

TEST(CalendarTime, TheSystemTimeIsTheClocksTime) {
    // The precise clock, as the platform reads it: time() reads a coarse one,
    // which can still show the last second just after the precise one turned.
    const auto clockSeconds = [] {
        return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
    };
    const ULONGLONG before = clockSeconds();
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG after = clockSeconds();
    // Moves the count from 1601 to 1970, the same constant as in the table above, and divides by
    // the 10,000,000 ticks of a second. The fraction is dropped, as it is in clockSeconds, so the
    // bounds hold even when both readings fall in one second.
    const ULONGLONG seconds =
        ((ULONGLONG{now.dwHighDateTime} << 32 | now.dwLowDateTime) - 116444736000000000ull) / 10'000'000;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_GE(st.wYear, 2024);
}

} // namespace
