/*
 * Turns key paths and names into the forms the rest of the registry code compares, walks and
 * writes out.
 */
#include "registry/key_path.h"

#include <platform/errors.h>

namespace platform {

std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

DWORD SplitKeyPath(const char* path, KeyPath& parts) {
    parts.clear();
    std::string_view rest = path ? path : "";
    // Only one backslash goes: "A\B\" gives A and B, but "A\\" still ends in an empty component
    // and is refused.
    if (!rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    if (rest.empty())
        return path && *path ? ERROR_BAD_PATHNAME : ERROR_SUCCESS;
    while (true) {
        const size_t cut = rest.find('\\');
        const std::string_view part = rest.substr(0, cut);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (part.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
        // Components found before a bad one stay in parts, so a caller must check the result
        // before using them.
        parts.emplace_back(part);
        if (cut == std::string_view::npos)
            return ERROR_SUCCESS;
        rest.remove_prefix(cut + 1);
    }
}

size_t FindControlCharacter(std::string_view name) {
    for (size_t at = 0; at < name.size(); ++at)
        if (static_cast<unsigned char>(name[at]) < 0x20)
            return at;
    return std::string_view::npos;
}

} // namespace platform
