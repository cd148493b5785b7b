/*
 * Wraps one file handle and turns failed system calls into exceptions. Open must succeed before
 * bytes are read or written; Close or the destructor then gives the handle back.
 */
#include "moniker/VP_FileStream.h"

#include <platform/kernel.h>

namespace {

constexpr char kSourceFile[] = ".\\VP_FileStream";

// The failed call's error, or no code when it set none.
[[noreturn]] void ThrowLastError(int nLine) {
    // Read before anything else, as another system call could overwrite it.
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_SUCCESS)
        throw CCacheExcep(nLine, kSourceFile);
    throw CCacheExcep(static_cast<int>(dwError), nLine, kSourceFile);
}

} // namespace

VP_FileStream::~VP_FileStream() {
    if (m_hFile && m_bOpen) {
        // An exception leaving a destructor would end the process.
        try {
            Close();
        } catch (const CCacheExcep&) {
            // Nothing can be done about a handle that would not close here.
        }
    }
}

void VP_FileStream::Open(const char* pszPath, int nMode) {
    DWORD dwAccess = 0, dwShare = 0, dwCreation = 0;
    switch (nMode) {
    case MODE_READ:
        dwAccess = GENERIC_READ, dwShare = FILE_SHARE_READ, dwCreation = OPEN_EXISTING;
        break;
    case MODE_WRITE:
    case MODE_WRITE_NEW:
        // An existing file is emptied by the open itself, before the first Write.
        dwAccess = GENERIC_WRITE, dwShare = FILE_SHARE_READ, dwCreation = CREATE_ALWAYS;
        break;
    case MODE_READ_WRITE:
        dwAccess = GENERIC_READ | GENERIC_WRITE, dwShare = FILE_SHARE_READ | FILE_SHARE_WRITE,
        dwCreation = OPEN_ALWAYS;
        break;
    default:
        throw CCacheExcep(__LINE__, kSourceFile);
    }
    const HANDLE hFile =
        CreateFileA(pszPath, dwAccess, dwShare, nullptr, dwCreation, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure with this value, not null. The members are set only after the
    // test.
    if (hFile == INVALID_HANDLE_VALUE)
        ThrowLastError(__LINE__);
    m_hFile = hFile;
    m_bOpen = TRUE;
}

void VP_FileStream::Write(const void* pv, DWORD cb) {
    // Returns before the handle is used, so writing nothing succeeds even without an open file.
    if (cb == 0)
        return;
    DWORD cbWritten = 0;
    if (!WriteFile(m_hFile, pv, cb, &cbWritten, nullptr))
        ThrowLastError(__LINE__);
    if (cbWritten != cb)
        throw CCacheExcep(__LINE__, kSourceFile);
}

DWORD VP_FileStream::Read(void* pv, DWORD cb) {
    if (cb == 0)
        return 0;
    DWORD cbRead = 0;
    if (!ReadFile(m_hFile, pv, cb, &cbRead, nullptr))
        ThrowLastError(__LINE__);
    // Zero for a nonzero request means the end of the file.
    return cbRead;
}

void VP_FileStream::Close() {
    if (!m_hFile)
        return;
    const HANDLE hFile = m_hFile;
    // Cleared before the handle is closed, so after a failure neither a second Close nor the
    // destructor tries the same handle again.
    m_hFile = nullptr;
    m_bOpen = FALSE;
    if (!CloseHandle(hFile))
        throw CCacheExcep(__LINE__, kSourceFile);
}

void VP_FileStream::Flush() {
    // Without an open file there is nothing to flush, and the call does nothing.
    if (m_hFile && !FlushFileBuffers(m_hFile))
        throw CCacheExcep(__LINE__, kSourceFile);
}
