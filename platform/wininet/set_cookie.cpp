/*
 * Turns the text of a Set-Cookie value into a SetCookie in one pass. Text with control characters
 * is refused first, then the leading pair gives name and value, and a loop takes the attributes
 * one at a time. Max-Age and Expires are gathered apart and joined only at the end, so their order
 * in the text does not matter. The clock is passed in, which makes the result depend on the
 * arguments alone.
 */
#include "wininet/set_cookie.h"

#include "wininet/ascii_text.h"
#include "wininet/cookie_date.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace platform {

namespace {

// Max-Age: an optional "-" and digits; a huge value is as good as for ever.
std::optional<int64_t> ReadMaxAge(std::string_view text, int64_t now) {
    const bool negative = text.starts_with('-');
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int64_t seconds = 0;
    // Only digits are left, so the one possible error is overflow. It leaves seconds at 0, which
    // would mean expired, hence the largest value instead.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), seconds).ec != std::errc())
        seconds = std::numeric_limits<int64_t>::max();
    if (negative || seconds == 0)
        return std::numeric_limits<int64_t>::min(); // the earliest time there is
    // The cap of 2^40 seconds, over 34,000 years, keeps the sum with now from overflowing.
    constexpr int64_t kForever = int64_t{1} << 40;
    return now + std::min(seconds, kForever);
}

} // namespace

std::optional<SetCookie> ParseSetCookie(std::string_view text, int64_t now) {
    // A value with control characters (a tab aside) is ignored whole: they
    // would break the Cookie line it is sent in.
    const bool hasControl = std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters without the cast.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
    if (hasControl)
        return std::nullopt;
    const size_t semicolon = std::min(text.find(';'), text.size());
    const std::string_view pair = text.substr(0, semicolon);
    // The first "=" splits the pair, so "a=b=c" is the name "a" with the value "b=c".
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    SetCookie cookie;
    cookie.name = TrimBlanks(pair.substr(0, equals));
    cookie.value = TrimBlanks(pair.substr(equals + 1));
    if (cookie.name.empty())
        return std::nullopt;
    std::optional<int64_t> maxAge, expires;
    // Either empty or starting at a ";", and each turn of the loop leaves it so again.
    std::string_view rest = text.substr(semicolon);
    while (!rest.empty()) {
        rest.remove_prefix(1); // the ";"
        const size_t end = std::min(rest.find(';'), rest.size());
        const std::string_view attribute = rest.substr(0, end);
        rest.remove_prefix(end);
        const size_t split = attribute.find('=');
        // Without a "=" split is npos and substr takes the whole attribute, which is how a bare
        // "Secure" gets its name.
        const std::string name = AsciiLower(TrimBlanks(attribute.substr(0, split)));
        const std::string_view value =
            split == std::string_view::npos ? std::string_view() : TrimBlanks(attribute.substr(split + 1));
        if (name == "expires") {
            if (const auto date = ParseCookieDate(value))
                expires = date;
        } else if (name == "max-age") {
            if (const auto age = ReadMaxAge(value, now))
                maxAge = age;
        } else if (name == "domain") {
            std::string_view domain = value;
            if (domain.starts_with('.'))
                domain.remove_prefix(1);
            cookie.domain = AsciiLower(domain); // an empty one means none
        } else if (name == "path") {
            // A later path that does not start with "/" clears an earlier one: "Path=/a; Path=b"
            // ends with none.
            cookie.path = value.starts_with('/') ? std::string(value) : std::string();
        } else if (name == "secure") {
            cookie.secure = true;
        } else if (name == "httponly") {
            cookie.httpOnly = true;
        }
    }
    cookie.expires = maxAge ? maxAge : expires;
    return cookie;
}

} // namespace platform
