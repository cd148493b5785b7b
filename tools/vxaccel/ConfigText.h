#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Readers of the small values in configuration lines, mode lines and script steps. They throw
// ConfigError with a message naming the bad value.
namespace vxaccel::text {

std::string_view Trim(std::string_view s);

// The first blank-separated word and the trimmed rest.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view s);

// A decimal number no greater than `max`.
std::uint64_t ParseUnsigned(std::string_view s, std::uint64_t max);

// A 32-bit code: signed decimal, or 0x and hexadecimal digits for the bit pattern (0x86000009).
std::int32_t ParseCode(std::string_view s);

bool ParseBool(std::string_view s);

// Backslash escapes: \r \n \t \0 \\ \xHH; anything else after a backslash is an error.
std::string Unescape(std::string_view s);

// `s` in double quotes, for messages and log lines: backslashes, quotes and every byte outside
// printable ASCII become escapes that Unescape reads back, so a quoted value shows exactly what it
// holds and cannot end the quotes or the line early.
std::string Quote(std::string_view s);

// Control characters and bytes beyond ASCII as \xHH; everything else as it is.
std::string EscapeUnprintable(std::string_view s);

} // namespace vxaccel::text
