#pragma once

// CChunkedMemoryStream: a byte stream of any length (below 4 GB) kept in
// blocks of 32 KB, so that a body of unknown size grows without copying.
// The IStream slots without the reference count, which CMemoryIStream adds.

#include <platform/com.h>

#include <memory>
#include <vector>

class CChunkedMemoryStream : public IStream {
public:
    CChunkedMemoryStream();
    CChunkedMemoryStream(const CChunkedMemoryStream&) = delete;
    CChunkedMemoryStream& operator=(const CChunkedMemoryStream&) = delete;

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
    STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override;
    STDMETHODIMP Commit(DWORD grfCommitFlags) override;
    STDMETHODIMP Revert() override;
    STDMETHODIMP LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    STDMETHODIMP Clone(IStream** ppstm) override;
    virtual ~CChunkedMemoryStream();

    // CopyTo for any sequential stream: the codec adapter copies a held-back
    // body into its consumer's output stream.
    HRESULT CopyToSequential(ISequentialStream* pTarget, ULONGLONG cb, ULONGLONG* pcbRead,
                             ULONGLONG* pcbWritten);

    static constexpr DWORD kBlockSize = 32768;

    // Blocks currently allocated (for tests of the growth and release rules).
    size_t AllocatedBlocks() const;

private:
    BYTE* Block(DWORD index);

    std::vector<std::unique_ptr<BYTE[]>> m_pBlocks;
    DWORD m_dwPosition = 0;
    DWORD m_dwSize = 0;
    LONG m_nLastBlock = -1; // highest block allocated
};
