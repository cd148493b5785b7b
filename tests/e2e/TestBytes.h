#pragma once

// Bodies for the end-to-end tests.

#include "tests/support/vxtest.h"

#include <cstddef>
#include <fstream>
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

// The bytes in a new file of the state root, for curl to send
// ("--data-binary", "@" + path).
inline std::string StoredFile(const std::string& bytes) {
    const std::string path = vxtest::NewStatePath("body").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace e2e
