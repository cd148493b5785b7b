// Internet date texts: written in the RFC 1123 form, read in the three HTTP
// forms through apr-util's HTTP date parser, as the caches and cookies of
// the system read them.
#include <platform/errors.h>
#include <platform/kernel.h>
#include <platform/wininet.h>

#include <apr_date.h>

#include <cstdio>

namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Microseconds of apr_time_t from 1970 to FILETIME ticks from 1601.
constexpr ULONGLONG kTicksTo1970 = 116444736000000000ull;

} // namespace

BOOL InternetTimeFromSystemTimeA(const SYSTEMTIME* pst, DWORD dwRFC, LPSTR lpszTime, DWORD cbTime) {
    if (!pst || !lpszTime || dwRFC != INTERNET_RFC1123_FORMAT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (cbTime < INTERNET_RFC1123_BUFSIZE) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Through a FILETIME, which checks the fields and finds the day of the week.
    FILETIME ft;
    SYSTEMTIME st;
    if (!SystemTimeToFileTime(pst, &ft) || !FileTimeToSystemTime(&ft, &st) || st.wYear > 9999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::snprintf(lpszTime, cbTime, "%s, %02u %s %04u %02u:%02u:%02u GMT", kDays[st.wDayOfWeek], st.wDay,
                  kMonths[st.wMonth - 1], st.wYear, st.wHour, st.wMinute, st.wSecond);
    return TRUE;
}

BOOL InternetTimeToSystemTimeA(LPCSTR lpszTime, SYSTEMTIME* pst, DWORD) {
    // The parser's "bad" value is the first second of 1970 itself, which
    // therefore reads as no date, as it does for every caller of the parser.
    const apr_time_t parsed = lpszTime && pst ? apr_date_parse_http(lpszTime) : APR_DATE_BAD;
    if (parsed == APR_DATE_BAD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONGLONG ticks = kTicksTo1970 + static_cast<ULONGLONG>(apr_time_sec(parsed)) * 10'000'000ull;
    const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    return FileTimeToSystemTime(&ft, pst);
}
