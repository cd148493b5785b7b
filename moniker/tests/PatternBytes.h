#pragma once

// Bytes that differ from their neighbours and from a shifted copy, so that a
// lost, doubled or reordered byte shows.

#include <string>

inline std::string PatternBytes(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    return bytes;
}
