#pragma once

// Names and texts: case-insensitive comparison (classes, captions, registered
// messages; ASCII letters only are folded) and copies into callers' buffers.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Atoms and MAKEINTATOM values are pointers below 0x10000.
inline bool IsIntAtom(const char* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

// Copies as much of `text` as fits with its terminating NUL into a buffer of
// `capacity` characters; the characters copied.
inline int CopyText(std::string_view text, char* buffer, int capacity) {
    if (!buffer || capacity <= 0)
        return 0;
    const size_t count = std::min(text.size(), static_cast<size_t>(capacity) - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

} // namespace platform
