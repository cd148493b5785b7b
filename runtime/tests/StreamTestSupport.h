#pragma once

// Helpers of the stream tests: stream positions and sizes, and the platform's
// temporary files as the tests see them.

#include <platform/files.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace runtimetest {

inline LARGE_INTEGER Move(LONGLONG value) {
    LARGE_INTEGER li;
    li.QuadPart = value;
    return li;
}

inline ULARGE_INTEGER Size(ULONGLONG value) {
    ULARGE_INTEGER ui;
    ui.QuadPart = value;
    return ui;
}

// Empty when the platform has none to offer (it was blocked).
inline std::filesystem::path TemporaryFolder() {
    char folder[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0)
        return {};
    return std::filesystem::path(folder).parent_path();
}

// How many of ours ("vlx...") are there now.
inline size_t TemporaryFiles() {
    std::error_code error;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TemporaryFolder(), error))
        count += entry.path().filename().string().starts_with("vlx");
    return count;
}

// While it lives, a file stands where the folder should be, so that no
// temporary file can be made; the folder comes back on its next use.
class TemporaryFilesBlocked {
public:
    TemporaryFilesBlocked() : m_folder(TemporaryFolder()) {
        EXPECT_FALSE(m_folder.empty());
        std::filesystem::remove_all(m_folder);
        std::ofstream(m_folder) << "not a folder";
    }
    TemporaryFilesBlocked(const TemporaryFilesBlocked&) = delete;
    TemporaryFilesBlocked& operator=(const TemporaryFilesBlocked&) = delete;
    ~TemporaryFilesBlocked() { std::filesystem::remove(m_folder); }

private:
    std::filesystem::path m_folder;
};

} // namespace runtimetest
