#pragma once

// A fresh folder per test and the few checks on it that the tests share,
// made with the C++ library so that they do not depend on the calls under test.

#include "tests/support/vxtest.h"

#include <platform/files.h>
#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace filestest {

// Set as the last error before a call, to see whether the call sets it.
constexpr DWORD kUntouched = 0xBADu;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder =
            std::filesystem::path(vxtest::StateRoot()) / "files" / test->test_suite_name() / test->name();
        std::filesystem::create_directories(m_folder);
    }

    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static bool Exists(const std::string& path) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    }
    // The permission bits, or -1 for a missing file.
    static int Mode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }

    std::filesystem::path m_folder;
};

// Opens path for reading and writing with a disposition; INVALID_HANDLE_VALUE on failure.
inline HANDLE Open(const std::string& path, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL,
                   DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, flags,
                       nullptr);
}

inline bool Write(HANDLE file, const std::string& text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// Reads up to n bytes at the file pointer.
inline std::string Read(HANDLE file, DWORD n = 1024) {
    std::string text(n, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, text.data(), n, &read, nullptr));
    text.resize(read);
    return text;
}

} // namespace filestest
