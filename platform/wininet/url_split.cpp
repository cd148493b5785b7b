/*
 * Cuts a URL into views from left to right: the scheme, an authority if "//" follows, the path,
 * and whatever remains. TakeUntil shortens the remaining text at each cut, so the cuts must keep
 * this order. Nothing is copied or unescaped, and the views live no longer than the text they came
 * from.
 */
#include "wininet/url_split.h"

#include <cctype>
#include <charconv>

namespace platform {

namespace {

// The cast matters because std::isalpha and std::isdigit are undefined for negative values, which
// a plain char may hold.
bool IsSchemeChar(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalpha(u) || (!first && (std::isdigit(u) || c == '+' || c == '-' || c == '.'));
}

// Splits off the text up to (not including) the first of stops.
std::string_view TakeUntil(std::string_view& rest, std::string_view stops) {
    // Without a stop the search gives npos, and the minimum turns that into the whole remaining
    // text.
    const size_t end = std::min(rest.find_first_of(stops), rest.size());
    const std::string_view taken = rest.substr(0, end);
    rest.remove_prefix(end);
    return taken;
}

// Works inwards from the user information: "u:p@h:8080" gives user "u", password "p", host "h" and
// port "8080".
void SplitAuthority(std::string_view authority, UrlParts& parts) {
    // The last "@" ends the user information: a password may hold "@"
    // only escaped, but browsers take the last one, and so do we.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const size_t colon = userInfo.find(':');
        // Without a colon the count is npos and the whole text is the user. Only the first colon
        // divides, so "a:b:c@h" has the password "b:c".
        parts.user = userInfo.substr(0, colon);
        if (colon != std::string_view::npos)
            parts.password = userInfo.substr(colon + 1);
        authority.remove_prefix(at + 1);
    }
    // An IPv6 literal keeps its brackets and colons.
    const size_t hostEnd = authority.starts_with('[') ? authority.find(']') : 0;
    // In "[::1]:80" the search starts at the bracket at index 4 and finds the colon at 5. With no
    // closing bracket it starts at the end, so everything is host.
    const size_t colon = authority.find(':', hostEnd == std::string_view::npos ? authority.size() : hostEnd);
    parts.host = authority.substr(0, colon);
    if (colon != std::string_view::npos)
        parts.port = authority.substr(colon + 1);
}

} // namespace

std::optional<UrlParts> SplitUrl(std::string_view url) {
    size_t colon = 0;
    while (colon < url.size() && IsSchemeChar(url[colon], colon == 0))
        ++colon;
    // "1a:x" stops at index 0 and "/a:b" does too, so neither has a scheme; "c:/x" has the scheme
    // "c".
    if (colon == 0 || colon >= url.size() || url[colon] != ':')
        return std::nullopt;
    UrlParts parts;
    parts.scheme = url.substr(0, colon);
    std::string_view rest = url.substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        parts.hasAuthority = true;
        SplitAuthority(TakeUntil(rest, "/?#"), parts);
    }
    parts.path = TakeUntil(rest, "?#");
    parts.extra = rest;
    return parts;
}

std::optional<unsigned> PortNumber(std::string_view digits) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is not a digit, so the end test is what refuses
    // "80a". A sign is refused as well.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > 65535)
        return std::nullopt;
    return value;
}

} // namespace platform
