#pragma once

// Text helpers of the header parser: field names compare without regard to
// letter case, and values lose the blanks (space, tab) around them.

#include <algorithm>
#include <string>
#include <string_view>

namespace vxhttp {

// ASCII letters only, as the protocol's names are; every byte counts, a NUL
// included.
inline bool SameName(std::string_view a, std::string_view b) {
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](unsigned char x, unsigned char y) { return fold(x) == fold(y); });
}

inline std::string TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace vxhttp
