#pragma once

// Helpers of the stream tests: stream positions and sizes, a consumer's
// stream, and the platform's temporary files as the tests see them.

#include <platform/files.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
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

// A consumer's stream: collects what it takes and counts the end marks
// (Write(NULL, 0)); takes at most perWrite bytes a call and total bytes in
// all, and beyond that nothing (still answering S_OK); fails the write
// numbered failAt (from 1) with STG_E_MEDIUMFULL.
struct CollectingStream : ISequentialStream {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten)
            *pcbWritten = 0;
        if (++writes == failAt)
            return STG_E_MEDIUMFULL;
        if (!pv) {
            ++ends;
        } else {
            cb = static_cast<ULONG>(std::min<size_t>({cb, perWrite, total - data.size()}));
            data.append(static_cast<const char*>(pv), cb);
        }
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    size_t perWrite = std::numeric_limits<size_t>::max();
    size_t total = std::numeric_limits<size_t>::max();
    int failAt = 0;
    std::string data;
    int writes = 0;
    int ends = 0;
};

// How many of ours ("vlx...") are there now.
inline size_t TemporaryFiles() {
    std::error_code error;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TemporaryFolder(), error))
        count += entry.path().filename().string().starts_with("vlx");
    return count;
}

// Puts a file where the folder should be, so that no temporary file can be made.
inline void BlockTemporaryFiles() {
    const std::filesystem::path folder = TemporaryFolder();
    ASSERT_FALSE(folder.empty());
    std::filesystem::remove(folder);
    std::ofstream(folder) << "not a folder";
}

} // namespace runtimetest
