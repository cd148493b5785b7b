#pragma once

// CSpillStream: a temporary stream that keeps its content in memory up to a
// limit and then moves it, once and for good, to a temporary file of the
// platform (private to the user, removed when the stream goes). The memory
// grows with the content, never past the limit. Also the stream of a named
// file when the temporary flag is clear.

#include "interfaces/IVPHelperStreams.h"
#include "runtime/VPUnknown.h"

#include <string>
#include <vector>

class CSpillStream : public VPUnknownImpl<IStream> {
public:
    CSpillStream(DWORD dwFlags, DWORD dwCopyChunk)
        : VPUnknownImpl(IID_IStream), m_dwFlags(dwFlags & ~VPSTGM_TEMPORARY),
          m_bTemporary(dwFlags & VPSTGM_TEMPORARY), m_dwCopyChunk(dwCopyChunk) {}
    // Closes the file; removes it by name when it was kept until release.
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

    bool InMemory() const { return m_hFile == INVALID_HANDLE_VALUE; }
    // Bytes of memory held for the content (for tests).
    size_t MemoryAllocated() const { return m_memory.capacity(); }
    // The file's name once there is a file (for tests).
    const std::string& FilePath() const { return m_fileName; }

private:
    // Opens m_fileName by the stream's flags (access, sharing, disposition) with
    // the given file flags.
    bool OpenFile(DWORD dwFileFlags);
    // Makes a new temporary file in the stored folder and names it in m_fileName.
    bool MakeTemporaryFile();
    // Room in memory for content up to end (below the limit); false when it
    // cannot be had.
    bool ReserveMemory(ULONGLONG end);
    bool MoveToFile();
    DWORD Sharing() const;
    // How the file goes: removed by the platform when closed, or by name at
    // release, or kept.
    DWORD FileFlags() const;
    bool DeletesByName() const;

    DWORD m_dwFlags;
    bool m_bTemporary;
    std::string m_fileName;
    std::string m_dir;    // the temporary folder and prefix as given, for a later move to a file
    std::string m_prefix; //
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    DWORD m_dwMemoryLimit = 0;
    std::vector<BYTE> m_memory; // the content while in memory: its size is the stream's
    DWORD m_dwPosition = 0;
    DWORD m_dwCopyChunk;
};
