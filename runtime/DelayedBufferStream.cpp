/*
 * Keeps a stream's content in memory while it is small and in a temporary file once it outgrows
 * the limit. Write and SetSize call Place with the coming size before they touch the content, and
 * Place moves it between the two stores when needed. The other operations go to the store in use,
 * so content and position carry over a move.
 */
#include "runtime/DelayedBufferStream.h"

#include "runtime/StreamCopy.h"
#include "runtime/StreamRules.h"

#include <algorithm>

namespace {

LARGE_INTEGER Distance(ULONGLONG value) {
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(value);
    return li;
}

// Copies the first ullSize bytes of from into to and puts to's position at
// ullPosition; on a failure from is back at ullPosition, untouched.
template <class TFrom>
HRESULT CopyContent(TFrom& from, IStream& to, ULONGLONG ullSize, ULONGLONG ullPosition) {
    // The copy starts at the current position, so the source is rewound first.
    HRESULT hr = from.Seek(Distance(0), STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr))
        hr = from.CopyToSequential(&to, ullSize, nullptr, nullptr);
    // Copying leaves the target at its end; the caller's position has to be restored before the
    // target takes over.
    if (SUCCEEDED(hr))
        hr = to.Seek(Distance(ullPosition), STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        from.Seek(Distance(ullPosition), STREAM_SEEK_SET, nullptr);
    return hr;
}

} // namespace

CDelayedBufferStream::CDelayedBufferStream(DWORD dwMemoryLimit)
    : VPUnknownImpl(IID_IStream), m_dwMemoryLimit(dwMemoryLimit), m_pMemory(new CMemoryIStream) {}

CDelayedBufferStream::~CDelayedBufferStream() {
    if (m_pMemory)
        m_pMemory->Release();
    if (m_pFile)
        m_pFile->Release();
}

// One of the two stores exists at a time: the moves set up the new one and drop the old one
// together.
IStream& CDelayedBufferStream::Current() {
    if (m_pFile)
        return *m_pFile;
    return *m_pMemory;
}

ULONGLONG CDelayedBufferStream::Position() {
    // Moving by 0 from the current position reports the position without changing it.
    ULARGE_INTEGER at{};
    Current().Seek(Distance(0), STREAM_SEEK_CUR, &at);
    return at.QuadPart;
}

ULONGLONG CDelayedBufferStream::Size() {
    STATSTG stat{};
    Current().Stat(&stat, STATFLAG_NONAME);
    return stat.cbSize.QuadPart;
}

STDMETHODIMP CDelayedBufferStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    return Current().Read(pv, cb, pcbRead);
}

STDMETHODIMP CDelayedBufferStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    // Cleared first so that a refusal or a failed move reports no bytes written.
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv || cb == 0)
        return S_OK;
    // The sum is formed in 64 bits, so a write near 4 GB cannot wrap round to a small end.
    const ULONGLONG ullEnd = Position() + cb;
    if (ullEnd > kMaxStreamSize)
        return STG_E_MEDIUMFULL;
    // Takes the larger of the two because a write may fall inside the content. With a limit of
    // 1000 and 1500 bytes in the file, writing 10 bytes at 0 must count as 1500; as 10 it would
    // bring just those 10 bytes back to memory and lose the rest.
    if (const HRESULT hr = Place(std::max(ullEnd, Size())); FAILED(hr))
        return hr;
    return Current().Write(pv, cb, pcbWritten);
}

// Positions outside 0 .. 4 GB - 1 are refused, in memory and in a file alike.
STDMETHODIMP CDelayedBufferStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                        ULARGE_INTEGER* plibNewPosition) {
    ULONGLONG target = 0;
    if (const HRESULT hr = SeekTarget(dlibMove, dwOrigin, Position(), Size(), &target); FAILED(hr))
        return hr;
    return Current().Seek(Distance(target), STREAM_SEEK_SET, plibNewPosition);
}

STDMETHODIMP CDelayedBufferStream::SetSize(ULARGE_INTEGER libNewSize) {
    if (libNewSize.QuadPart > kMaxStreamSize)
        return STG_E_MEDIUMFULL;
    // With a limit of 1000, shrinking 1500 bytes to 600 copies the first 600 into memory here,
    // before the new size is set there.
    if (const HRESULT hr = Place(libNewSize.QuadPart); FAILED(hr))
        return hr;
    return Current().SetSize(libNewSize);
}

STDMETHODIMP CDelayedBufferStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                          ULARGE_INTEGER* pcbWritten) {
    return CopyToThroughSequential(*this, pstm, cb, pcbRead, pcbWritten);
}

HRESULT CDelayedBufferStream::CopyToSequential(ISequentialStream* pTarget, ULONGLONG cb, ULONGLONG* pcbRead,
                                               ULONGLONG* pcbWritten) {
    // Chooses the store by hand because Current returns an IStream, which has no CopyToSequential.
    if (m_pFile)
        return m_pFile->CopyToSequential(pTarget, cb, pcbRead, pcbWritten);
    return m_pMemory->CopyToSequential(pTarget, cb, pcbRead, pcbWritten);
}

STDMETHODIMP CDelayedBufferStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
    return Current().Stat(pstatstg, grfStatFlag);
}

HRESULT CDelayedBufferStream::Place(ULONGLONG ullEnd) {
    // A size equal to the limit still belongs in memory: with a limit of 1000, 1000 bytes stay and
    // 1001 move to the file.
    if (!m_pFile && ullEnd > m_dwMemoryLimit)
        return MoveToFile();
    if (m_pFile && ullEnd <= m_dwMemoryLimit)
        return MoveToMemory(ullEnd);
    return S_OK;
}

// The content moves to a new temporary file at the same position; on a
// failure it stays in memory.
HRESULT CDelayedBufferStream::MoveToFile() {
    CTempFileStream* pFile = nullptr;
    HRESULT hr = CTempFileStream::Create(&pFile);
    // Size and Position are taken as arguments before the copy moves anything, and m_pFile is
    // still NULL, so they describe the memory stream.
    if (SUCCEEDED(hr))
        hr = CopyContent(*m_pMemory, *pFile, Size(), Position());
    if (FAILED(hr)) {
        if (pFile)
            pFile->Release();
        return hr;
    }
    // The memory is given up only after the copy has succeeded; from here on Current gives the
    // file.
    m_pMemory->Release();
    m_pMemory = nullptr;
    m_pFile = pFile;
    return S_OK;
}

// Brings the first ullSize bytes back into memory and lets the file go.
HRESULT CDelayedBufferStream::MoveToMemory(ULONGLONG ullSize) {
    auto* pMemory = new CMemoryIStream;
    // The position is read from the file, which stays in use if the copy fails.
    if (const HRESULT hr = CopyContent(*m_pFile, *pMemory, ullSize, Position()); FAILED(hr)) {
        pMemory->Release();
        return hr;
    }
    m_pFile->Release();
    m_pFile = nullptr;
    m_pMemory = pMemory;
    return S_OK;
}
