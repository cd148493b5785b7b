#pragma once

// CHelperFileStream: a sequential stream on one file of the platform, whose
// handle it hands out and closes when it goes.

#include "interfaces/IVPHelperStreams.h"
#include "runtime/VPUnknown.h"

class CHelperFileStream : public VPUnknownImpl<IVP_HelperFileStream> {
public:
    CHelperFileStream() : VPUnknownImpl(IID_IVP_HelperFileStream) {}
    ~CHelperFileStream() override;

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    // A null buffer or 0 bytes: E_FAIL.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    // CreateFileA with these arguments; the handle is kept, INVALID_HANDLE_VALUE
    // included (E_FAIL).
    STDMETHODIMP Create(LPCSTR pszFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                        LPSECURITY_ATTRIBUTES pSecurity, DWORD dwCreationDisposition,
                        DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) override;
    // The file handle itself; it stays the stream's (do not close it).
    STDMETHODIMP_(HANDLE) GetHandle() override;

private:
    void CloseFile();

    HANDLE m_hFile = nullptr;
};
