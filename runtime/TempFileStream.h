#pragma once

// CTempFileStream: a reference-counted IStream over a new temporary file of
// the platform (private to the user, named "vlx....TMP" in the temporary
// folder), which the platform deletes when the stream closes it. The stream's
// position is the file pointer.

#include "runtime/VPUnknown.h"

#include <platform/files.h>
#include <platform/kernel.h>

class CTempFileStream : public VPUnknownImpl<IStream> {
public:
    // A new empty stream in *ppStream (count 1), or the HRESULT of the
    // platform's failure.
    static HRESULT Create(CTempFileStream** ppStream);

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
    STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override;
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }
    ~CTempFileStream() override;

    // Copies up to cb bytes from the position into any sequential stream;
    // every byte reaches it or the copy fails (STG_E_WRITEFAULT when it stops
    // taking bytes).
    HRESULT CopyToSequential(ISequentialStream* pTarget, ULONGLONG cb, ULONGLONG* pcbRead,
                             ULONGLONG* pcbWritten);

private:
    explicit CTempFileStream(HANDLE hFile) : VPUnknownImpl(IID_IStream), m_hFile(hFile) {}

    HANDLE m_hFile;
};
