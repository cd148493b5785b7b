// Calendar time: FILETIME (100 ns since 1601) and SYSTEMTIME fields, in UTC,
// through the proleptic Gregorian calendar of <chrono>.
#include <platform/errors.h>
#include <platform/kernel.h>

#include <chrono>

namespace {

using namespace std::chrono;

// 100-nanosecond ticks, as a FILETIME counts them.
using Ticks = duration<int64_t, std::ratio<1, 10'000'000>>;

// FILETIME value 0 is midnight at the start of this day. It lies before the 1970 epoch of
// sys_days, so both directions of the conversion shift by it.
constexpr sys_days kFileTimeEpoch = year{1601} / January / 1;

ULONGLONG Combined(const FILETIME& ft) {
    // The high half is widened to 64 bits before the shift; a 32-bit value cannot be shifted by
    // 32.
    return (ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

FILETIME Split(ULONGLONG value) {
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

} // namespace

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    // In ticks before adding the centuries since 1601, which overflow the
    // clock's nanoseconds.
    const Ticks since = duration_cast<Ticks>(system_clock::now().time_since_epoch()) +
                        duration_cast<Ticks>(sys_days{} - kFileTimeEpoch);
    *lpSystemTimeAsFileTime = Split(static_cast<ULONGLONG>(since.count()));
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FileTimeToSystemTime(&now, lpSystemTime);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    const SYSTEMTIME& st = *lpSystemTime;
    const year_month_day date{year{st.wYear}, month{st.wMonth}, day{st.wDay}};
    // date.ok() turns down a day that its month lacks, such as 30 February. The year stops at
    // 30827 because signed 64-bit ticks run out during 30828. wDayOfWeek is not looked at.
    if (st.wYear < 1601 || st.wYear > 30827 || !date.ok() || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59 || st.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The sum is exact in milliseconds and becomes ticks only at the end: 00:00:01 on 2 January
    // 1601 is 86,401 s, or 864,010,000,000 ticks.
    const auto since = sys_days{date} - kFileTimeEpoch + hours{st.wHour} + minutes{st.wMinute} +
                       seconds{st.wSecond} + milliseconds{st.wMilliseconds};
    *lpFileTime = Split(static_cast<ULONGLONG>(duration_cast<Ticks>(since).count()));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    const ULONGLONG value = Combined(*lpFileTime);
    // Ticks are signed, so a value with the top bit set would turn negative. On failure the
    // caller's SYSTEMTIME is left as it was.
    if (value > 0x7FFFFFFFFFFFFFFFull) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Ticks since{static_cast<int64_t>(value)};
    // Whole days give the date and the remainder gives the time: 864,010,000,000 ticks are 1 day
    // and 1 s, so 00:00:01 on 2 January 1601.
    const auto dayStart = floor<days>(since);
    const year_month_day date{kFileTimeEpoch + dayStart};
    // Ticks below a millisecond are cut off, not rounded: 19,999 ticks after midnight give 1 ms.
    const hh_mm_ss clock{duration_cast<milliseconds>(since - dayStart)};
    SYSTEMTIME& st = *lpSystemTime;
    st.wYear = static_cast<WORD>(int{date.year()});
    st.wMonth = static_cast<WORD>(unsigned{date.month()});
    st.wDay = static_cast<WORD>(unsigned{date.day()});
    // c_encoding counts from Sunday as 0 to Saturday as 6; 1 January 1601, a Monday, gives 1.
    st.wDayOfWeek = static_cast<WORD>(weekday{sys_days{date}}.c_encoding());
    st.wHour = static_cast<WORD>(clock.hours().count());
    st.wMinute = static_cast<WORD>(clock.minutes().count());
    st.wSecond = static_cast<WORD>(clock.seconds().count());
    st.wMilliseconds = static_cast<WORD>(clock.subseconds().count());
    return TRUE;
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
    const ULONGLONG a = Combined(*lpFileTime1), b = Combined(*lpFileTime2);
    return a < b ? -1 : a > b ? 1 : 0;
}
