#pragma once

// Text helpers of the header parser: field names compare without regard to
// letter case, and values lose the blanks (space, tab) around them.

#include <string>
#include <string_view>
#include <strings.h>

namespace vxhttp {

inline bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

inline std::string TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace vxhttp
