// The Internet date readers on any text: apr-util's HTTP date parser behind
// InternetTimeToSystemTimeA and the cookie date algorithm. A date either
// reads gives a valid calendar time that writes as RFC 1123 and reads back
// to the same second.

#include "wininet/cookie_date.h"

#include <platform/kernel.h>
#include <platform/wininet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "date_fuzzer: %s\n%s\n", what, detail.c_str());
    std::abort();
}

void CheckRoundTrip(const SYSTEMTIME& time, const std::string& input) {
    FILETIME ft;
    if (!SystemTimeToFileTime(&time, &ft))
        Fail("a date read is not a calendar time", input);
    char text[INTERNET_RFC1123_BUFSIZE];
    if (time.wYear > 9999)
        return;
    if (!InternetTimeFromSystemTimeA(&time, INTERNET_RFC1123_FORMAT, text, sizeof text))
        Fail("a date read does not write", input);
    SYSTEMTIME back;
    FILETIME backFt;
    if (!InternetTimeToSystemTimeA(text, &back, 0) || !SystemTimeToFileTime(&back, &backFt))
        Fail("a written date does not read back", input + " -> " + text);
    // The text keeps whole seconds.
    const auto seconds = [](const FILETIME& f) {
        return ((ULONGLONG{f.dwHighDateTime} << 32) | f.dwLowDateTime) / 10'000'000;
    };
    if (seconds(ft) != seconds(backFt))
        Fail("a written date reads back as another", input + " -> " + text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SYSTEMTIME time;
    if (text.find('\0') == std::string::npos && InternetTimeToSystemTimeA(text.c_str(), &time, 0))
        CheckRoundTrip(time, text);
    if (const auto seconds = platform::ParseCookieDate(text)) {
        // Seconds since 1970 as a FILETIME, then back through the calendar.
        const int64_t ticks = (*seconds + 11644473600LL) * 10'000'000;
        const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
        if (ticks < 0 || !FileTimeToSystemTime(&ft, &time))
            Fail("a cookie date is outside the calendar", text);
        CheckRoundTrip(time, text);
    }
    return 0;
}
