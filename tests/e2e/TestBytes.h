#pragma once

// Bodies for the end-to-end tests.

#include <cstddef>
#include <random>
#include <string>

namespace e2e {

// size bytes of every value, line ends and NULs among them, so that a body
// that passed through text handling (or lost or gained a byte) shows it.
inline std::string AllByteValues(size_t size) {
    std::mt19937 generator(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

} // namespace e2e
