#pragma once

// Bodies for the tests that send pages and uploads through the proxy.

#include "tests/support/vxtest.h"

#include <cstddef>
#include <fstream>
#include <random>
#include <string>

namespace vxtest {

// size bytes of every value, line ends and NULs among them, so that a body
// that passed through text handling (or lost or gained a byte) shows it.
// Deflate cannot shrink them.
inline std::string AllByteValues(size_t size, unsigned seed = 0) {
    std::mt19937 generator(seed ? seed : static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// size bytes of HTML-like text, which deflate shrinks well.
inline std::string CompressibleText(size_t size) {
    std::string text;
    for (size_t i = 0; text.size() < size; ++i)
        text += "<li class=\"entry\">entry " + std::to_string(i * 7919 % 1000) + " of the list</li>\n";
    text.resize(size);
    return text;
}

// The bytes in a new file of the state root, for curl to send
// ("--data-binary", "@" + path).
inline std::string StoredFile(const std::string& bytes) {
    const std::string path = NewStatePath("body").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace vxtest
