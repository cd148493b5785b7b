#pragma once

// CDelayedBufferStream: where the codec adapter holds back a plain body until
// its size is known. A reference-counted IStream that keeps its content in
// memory (32 KB blocks) up to a limit and beyond it in a temporary file that
// the platform deletes when the stream goes, so that a body of any size costs
// at most the limit in memory. Cut back to within the limit (the adapter
// empties it after each body), it returns to memory and the file goes.
// Positions and sizes stay below 4 GB, as the adapter announces them in 32
// bits.

#include "runtime/MemoryIStream.h"
#include "runtime/TempFileStream.h"

class CDelayedBufferStream : public VPUnknownImpl<IStream> {
public:
    static constexpr DWORD kDefaultMemoryLimit = 2 * 1024 * 1024;

    explicit CDelayedBufferStream(DWORD dwMemoryLimit = kDefaultMemoryLimit);
    ~CDelayedBufferStream() override;

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    // Fails with the platform's error, and takes nothing, when the content
    // must move to a file that cannot be made.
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

    // CopyTo for any sequential stream: every byte reaches it or the copy
    // fails.
    HRESULT CopyToSequential(ISequentialStream* pTarget, ULONGLONG cb, ULONGLONG* pcbRead,
                             ULONGLONG* pcbWritten);

    bool InFile() const { return m_pFile != nullptr; }

private:
    IStream& Current();
    ULONGLONG Position();
    ULONGLONG Size();
    // Moves the content between memory and a file as a new end requires.
    HRESULT Place(ULONGLONG ullEnd);
    HRESULT MoveToFile();
    HRESULT MoveToMemory(ULONGLONG ullSize);

    DWORD m_dwMemoryLimit;
    CMemoryIStream* m_pMemory;
    CTempFileStream* m_pFile = nullptr;
};
