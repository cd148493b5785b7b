#pragma once

// CSpillStream: a temporary stream that keeps its content in memory up to a
// limit and then moves it, once and for good, to a temporary file (mode 0600,
// its name removed as soon as it is created, so the file goes with the last
// descriptor). Also the stream of a named file when the temporary flag is
// clear.

#include "streamhelper/HelperFile.h"
#include "streamhelper/HelperInterfaces.h"

#include "runtime/VPUnknown.h"

#include <string>
#include <vector>

class CSpillStream : public VPUnknownImpl<IStream> {
public:
    CSpillStream(DWORD dwFlags, DWORD dwCopyChunk)
        : VPUnknownImpl(IID_IStream), m_dwFlags(dwFlags & ~VPSTGM_TEMPORARY),
          m_bTemporary(dwFlags & VPSTGM_TEMPORARY), m_dwCopyChunk(dwCopyChunk) {}
    ~CSpillStream() override;

    HRESULT Open(LPCSTR pszPath, LPCSTR pszPrefix, DWORD dwMemoryLimit);

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
    STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override;
    STDMETHODIMP Commit(DWORD grfCommitFlags) override;
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    STDMETHODIMP Clone(IStream** ppstm) override;

    bool InMemory() const { return !m_file.IsOpen(); }
    // The file's name while it has one (for tests).
    const std::string& FilePath() const { return m_file.Path(); }

private:
    bool MoveToFile();
    bool OpenTemporaryFile(bool bDeleteNow);

    DWORD m_dwFlags;
    bool m_bTemporary;
    std::string m_dir;
    std::string m_prefix;
    CHelperFile m_file;
    std::vector<BYTE> m_memory; // capacity = its size
    DWORD m_dwMemorySize = 0;
    DWORD m_dwPosition = 0;
    DWORD m_dwCopyChunk;
    bool m_bKeepName = false; // the file's name stays until release
};
