#pragma once

// A plain file of the moniker (the saved site credentials) whose every
// failure is thrown as a CCacheExcep by value.

#include "moniker/CacheExcep.h"

#include <platform/files.h>

class VP_FileStream {
public:
    // Open modes.
    static constexpr int MODE_READ = 1;       // read, read sharing, the file must exist
    static constexpr int MODE_WRITE = 2;      // write, read sharing, created or emptied
    static constexpr int MODE_READ_WRITE = 3; // both, both sharings, created when missing
    static constexpr int MODE_WRITE_NEW = 6;  // as MODE_WRITE

    VP_FileStream() = default;
    VP_FileStream(const VP_FileStream&) = delete;
    VP_FileStream& operator=(const VP_FileStream&) = delete;
    // Closes an open file; a failure to close is not thrown from here.
    ~VP_FileStream();

    void Open(const char* pszPath, int nMode);
    // Writes every byte or throws (a short write has no code).
    void Write(const void* pv, DWORD cb);
    // Reads up to cb bytes and returns how many came (fewer at the end).
    DWORD Read(void* pv, DWORD cb);
    void Close();
    void Flush();

    BOOL IsOpen() const { return m_bOpen; }

private:
    HANDLE m_hFile = nullptr;
    BOOL m_bOpen = FALSE;
};
