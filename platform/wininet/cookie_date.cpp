/*
 * Turns a cookie's expiry text into seconds since 1970. The text is cut into tokens at delimiter
 * bytes, and each is offered to time, day, month and year in that order; the first field still
 * open that matches takes it, and other tokens are skipped. Ranges are checked after the whole
 * text is read, so a field out of range fails the date instead of passing its token on.
 */
#include "wininet/cookie_date.h"

#include <chrono>
#include <string>

namespace platform {

namespace {

// The colon (0x3A) is left out of the ranges, which keeps a time such as 08:49:37 in one token.
bool IsDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// 1 to max digits at the start of token, then anything that is not a digit.
std::optional<int> LeadingNumber(std::string_view token, size_t min, size_t max) {
    size_t n = 0;
    int value = 0;
    while (n < token.size() && IsDigit(token[n])) {
        value = value * 10 + (token[n] - '0');
        // One digit too many refuses the token: with max 2, "2024" is no day, while "06th" reads
        // as 6. Stopping here also bounds value.
        if (++n > max)
            return std::nullopt;
    }
    if (n < min)
        return std::nullopt;
    return value;
}

// hms-time: 1*2DIGIT ":" 1*2DIGIT ":" 1*2DIGIT, then anything.
bool ReadTime(std::string_view token, int* h, int* m, int* s) {
    int* parts[] = {h, m, s};
    for (int i = 0; i < 3; ++i) {
        const auto number = LeadingNumber(token, 1, 2);
        if (!number)
            return false;
        *parts[i] = *number;
        // LeadingNumber does not tell how many digits it took, so they are counted again to step
        // past them.
        size_t digits = 0;
        while (digits < token.size() && IsDigit(token[digits]))
            ++digits;
        token.remove_prefix(digits);
        if (i < 2) {
            if (token.empty() || token[0] != ':')
                return false;
            token.remove_prefix(1);
        }
    }
    return true;
}

int MonthOf(std::string_view token) {
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3)
        return 0;
    std::string prefix;
    for (char c : token.substr(0, 3))
        prefix += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (int i = 0; i < 12; ++i)
        if (prefix == months[i])
            return i + 1;
    return 0;
}

} // namespace

std::optional<int64_t> ParseCookieDate(std::string_view text) {
    bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
    int hour = 0, minute = 0, second = 0, dayOfMonth = 0, monthNumber = 0, yearNumber = 0;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        size_t end = i;
        while (end < text.size() && !IsDelimiter(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string_view token = text.substr(i, end - i);
        i = end;
        if (token.empty())
            continue;
        // The order matters. A time comes first because 08:49:37 would also read as day 8, and the
        // day precedes the year because both accept two digits: in "06 Nov 94", 06 is the day and
        // 94 the year. A failed ReadTime may change hour or minute, but a later success overwrites
        // all three.
        if (!haveTime && ReadTime(token, &hour, &minute, &second)) {
            haveTime = true;
        } else if (const auto day = LeadingNumber(token, 1, 2); !haveDay && day) {
            haveDay = true;
            dayOfMonth = *day;
        } else if (const int month = MonthOf(token); !haveMonth && month) {
            haveMonth = true;
            monthNumber = month;
        } else if (const auto year = LeadingNumber(token, 2, 4); !haveYear && year) {
            haveYear = true;
            yearNumber = *year;
        }
    }
    // 94 becomes 1994 and 37 becomes 2037. A missing year is also 0, so haveYear keeps it from
    // turning into 2000.
    if (yearNumber >= 70 && yearNumber <= 99)
        yearNumber += 1900;
    else if (yearNumber >= 0 && yearNumber <= 69 && haveYear)
        yearNumber += 2000;
    if (!haveTime || !haveDay || !haveMonth || !haveYear || yearNumber < 1601 || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{year{yearNumber}, month{static_cast<unsigned>(monthNumber)},
                              day{static_cast<unsigned>(dayOfMonth)}};
    // Refuses day 0 and days the month lacks, such as 31 April or 29 February in a common year.
    if (!date.ok())
        return std::nullopt;
    // The fields count as UTC; a zone name such as GMT matches no field and changes nothing.
    return duration_cast<seconds>(sys_days{date}.time_since_epoch()).count() + hour * 3600 + minute * 60 +
           second;
}

} // namespace platform
