#pragma once

// A Set-Cookie value read as RFC 6265 (5.2) reads it: the first pair is the
// cookie, the attributes after it are named without regard to case, an
// attribute that cannot be read is ignored, the last of each kind wins.

#include <platform/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct SetCookie {
    std::string name;
    std::string value;
    // Seconds since 1970 after which the cookie is gone: Max-Age (which wins)
    // or Expires; nothing for a session cookie.
    std::optional<int64_t> expires;
    std::string domain; // lower case, without a leading dot; empty: none given
    std::string path;   // empty when none (or one not starting with "/") is given
    bool secure = false;
    bool httpOnly = false;
};

// Nothing for a value without a "=" in its first pair, with an empty name, or
// with a control character other than a tab (RFC 6265bis ignores such a
// value whole).
// now is the time Max-Age counts from.
VXAPI std::optional<SetCookie> ParseSetCookie(std::string_view text, int64_t now);

} // namespace platform
