#pragma once

// CHelperFileStream: a sequential stream on one file.

#include "streamhelper/HelperFile.h"
#include "streamhelper/HelperInterfaces.h"

#include "runtime/VPUnknown.h"

class CHelperFileStream : public VPUnknownImpl<IVP_HelperFileStream> {
public:
    CHelperFileStream() : VPUnknownImpl(IID_IVP_HelperFileStream) {}

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    // A null buffer or 0 bytes: E_FAIL.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP Create(LPCSTR pszFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                        LPSECURITY_ATTRIBUTES pSecurity, DWORD dwCreationDisposition,
                        DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) override;
    STDMETHODIMP_(HANDLE) GetHandle() override;

private:
    CHelperFile m_file;
};
