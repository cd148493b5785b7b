#include "streamhelper/HelperFileStream.h"

STDMETHODIMP CHelperFileStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    DWORD read = 0;
    const bool ok = pv && m_file.IsOpen() && m_file.Read(pv, cb, &read);
    if (pcbRead)
        *pcbRead = read;
    return ok ? S_OK : E_FAIL;
}

STDMETHODIMP CHelperFileStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv || cb == 0 || !m_file.IsOpen() || !m_file.Write(pv, cb))
        return E_FAIL;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

STDMETHODIMP CHelperFileStream::Create(LPCSTR pszFileName, DWORD dwDesiredAccess, DWORD,
                                       LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                                       DWORD dwFlagsAndAttributes, HANDLE) {
    if (!pszFileName)
        return E_FAIL;
    return m_file.Open(pszFileName, dwDesiredAccess, dwCreationDisposition, dwFlagsAndAttributes) ? S_OK
                                                                                                  : E_FAIL;
}

STDMETHODIMP_(HANDLE) CHelperFileStream::GetHandle() {
    return m_file.IsOpen() ? m_file.Handle() : nullptr;
}
