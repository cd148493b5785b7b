#pragma once

// The cookie date algorithm of RFC 6265 (5.1.1): tokens in any order, a
// time, a day, a month name and a year found among them, two-digit years
// placed in 1970-2069. Lenient as browsers are, and exact about ranges.

#include <platform/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Seconds since 1970 (negative before it), or nothing when the text is not
// a date.
VXAPI std::optional<int64_t> ParseCookieDate(std::string_view text);

} // namespace platform
