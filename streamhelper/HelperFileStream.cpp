/*
 * Forwards stream calls to one platform file handle and turns their success or failure into S_OK
 * or E_FAIL. Creating a file replaces the handle held before, and destruction closes the last one.
 */
#include "streamhelper/HelperFileStream.h"

#include <platform/files.h>
#include <platform/kernel.h>

CHelperFileStream::~CHelperFileStream() {
    CloseFile();
}

void CHelperFileStream::CloseFile() {
    // Both null (nothing created yet) and INVALID_HANDLE_VALUE (a failed creation) can be stored
    // here, and neither may be closed.
    if (m_hFile && m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = nullptr;
}

STDMETHODIMP CHelperFileStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    return ReadFile(m_hFile, pv, cb, pcbRead, nullptr) ? S_OK : E_FAIL;
}

STDMETHODIMP CHelperFileStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    // Cleared before the argument check, so a refused write also reports 0 bytes.
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv || cb == 0)
        return E_FAIL;
    return WriteFile(m_hFile, pv, cb, pcbWritten, nullptr) ? S_OK : E_FAIL;
}

STDMETHODIMP CHelperFileStream::Create(LPCSTR pszFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                       LPSECURITY_ATTRIBUTES pSecurity, DWORD dwCreationDisposition,
                                       DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    // A second Create would otherwise leave the first file open for good.
    CloseFile();
    m_hFile = CreateFileA(pszFileName, dwDesiredAccess, dwShareMode, pSecurity, dwCreationDisposition,
                          dwFlagsAndAttributes, hTemplateFile);
    return m_hFile == INVALID_HANDLE_VALUE ? E_FAIL : S_OK;
}

STDMETHODIMP_(HANDLE) CHelperFileStream::GetHandle() {
    return m_hFile;
}
