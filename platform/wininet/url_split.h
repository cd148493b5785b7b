#pragma once

// A URL split into its parts as views into the text, so that cracking can
// hand out pointers into the caller's URL: scheme ":" ["//" [user [":"
// password] "@"] host [":" port]] path ["?" query] ["#" fragment].

#include <optional>
#include <string_view>

namespace platform {

struct UrlParts {
    std::string_view scheme;
    std::string_view user;
    std::string_view password;
    std::string_view host;
    std::string_view port; // the digits, empty when none are given
    std::string_view path;
    std::string_view extra; // from the "?" or "#" on
    bool hasAuthority = false;
};

// Nothing when the text has no scheme. A port is not checked here.
std::optional<UrlParts> SplitUrl(std::string_view url);

// The port of decimal digits of at most 65535; nothing for any other text
// (an empty one included).
std::optional<unsigned> PortNumber(std::string_view digits);

} // namespace platform
