/*
 * Adds the factor to the time, splits the sum into whole days and a second of the day, and formats
 * both with integer arithmetic and fixed English names, so neither locale nor time zone changes
 * the line.
 */
#include "client/proxy/LastModifiedLine.h"

#include <cstdio>

namespace {

constexpr const char* kDays[] = {"Thu", "Fri", "Sat", "Sun",
                                 "Mon", "Tue", "Wed"}; // 1970-01-01 was a Thursday
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct CivilDate {
    long long year;
    unsigned month; // 1-12
    unsigned day;   // 1-31
};

// The proleptic Gregorian date of a day counted from 1970-01-01 (days may be
// negative), without the C library's shared state.
CivilDate DateOfDay(long long days) {
    // Years are counted from 1 March here, which puts the leap day at the end of a year.
    days += 719468; // from 0000-03-01
    // An era is 400 years, or 146097 days. Division truncates towards zero, so negative days are
    // first moved down: -1 gives era -1, not 0.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Leap days are taken out before dividing by 365: day 1460, a 29 February, gives 1459 / 365 =
    // 3, still the fourth year.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March span 153 days. For 1970-01-01 dayOfYear is 306, so this gives 10, the
    // day becomes 1 and the month January, which belongs to the next civil year.
    const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const unsigned month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    return {static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Rounds down, so second -1 falls on day -1 and leaves second of day 86399.
long long FloorDiv(long long a, long long b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

} // namespace

std::string ShiftedLastModifiedLine(long long llTime, int nQualityFactor) {
    const long long seconds = llTime + nQualityFactor;
    const long long days = FloorDiv(seconds, 86400);
    const long long secondOfDay = seconds - days * 86400;
    const CivilDate date = DateOfDay(days);
    // Keeps the index within 0 to 6 for days before 1970: day -1 gives 6, "Wed".
    const long long weekday = ((days % 7) + 7) % 7;
    char text[96];
    std::snprintf(text, sizeof text, "Last-Modified: %s, %02u %s %04lld %02lld:%02lld:%02lld GMT",
                  kDays[weekday], date.day, kMonths[date.month - 1], date.year, secondOfDay / 3600,
                  secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
}
