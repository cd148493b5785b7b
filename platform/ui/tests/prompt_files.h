#pragma once

// The script and log files of the prompt tests, written and read with the
// C++ library, apart from the code under test.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace prompttest {

// Writes a private file (0600), as the scripted provider accepts it.
inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace prompttest
