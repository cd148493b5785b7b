#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vxaccel {

// The client stores and sends service passwords scrambled with a 17-character key; the same
// operation turns them back. The key is a setting on both sides, with this default.
inline constexpr std::size_t kScrambleKeyLength = 17;
inline constexpr std::string_view kDefaultScrambleKey = "Velorix Scrambler";

// Each byte is XORed with the key byte at its index modulo the key length, except a byte equal to
// its key byte, which stays as it is (so no zero byte appears). Applying it twice gives the text back.
std::string ScramblePassword(std::string_view text, std::string_view key);

// Whether the password a client sent (scrambled) is `expected` (plain), in time independent of
// where they differ.
bool PasswordMatches(std::string_view sent, std::string_view expected, std::string_view key);

} // namespace vxaccel
