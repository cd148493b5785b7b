/*
 * Maps a position to a block and an offset within it, so that reads, writes and copies work piece
 * by piece up to each block's end. Read, Write, Seek and CopyToSequential share one position. The
 * position may lie beyond the size: reading there gives nothing, and writing there first fills the
 * gap with zeros.
 */
#include "runtime/ChunkedMemoryStream.h"

#include "runtime/StreamCopy.h"
#include "runtime/StreamRules.h"

#include <algorithm>
#include <cstring>

// The table starts with 64 empty slots, enough for 2 MB before it has to grow; no block is
// allocated yet.
CChunkedMemoryStream::CChunkedMemoryStream() : m_pBlocks(64) {}

CChunkedMemoryStream::~CChunkedMemoryStream() = default;

size_t CChunkedMemoryStream::AllocatedBlocks() const {
    return static_cast<size_t>(
        std::count_if(m_pBlocks.begin(), m_pBlocks.end(), [](const auto& b) { return b != nullptr; }));
}

// The block holding bytes from index * kBlockSize, allocated (zeroed) when it
// is first touched, so that no byte of the stream is ever left undefined.
BYTE* CChunkedMemoryStream::Block(DWORD index) {
    // The table at least doubles: index 64 makes it 128 slots, while index 200 from 64 slots makes
    // it 201. Only the pointers move, so block addresses handed out earlier stay valid.
    if (index >= m_pBlocks.size())
        m_pBlocks.resize(std::max<size_t>(m_pBlocks.size() * 2, index + 1));
    auto& block = m_pBlocks[index];
    if (!block) {
        block = std::make_unique<BYTE[]>(kBlockSize);
        m_nLastBlock = std::max<LONG>(m_nLastBlock, static_cast<LONG>(index));
    }
    return block.get();
}

STDMETHODIMP CChunkedMemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead)
        *pcbRead = 0;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    // At or past the end this is a success with a count of 0, not an error.
    if (m_dwPosition >= m_dwSize)
        return S_OK;
    ULONG left = std::min<ULONG>(cb, m_dwSize - m_dwPosition);
    auto* out = static_cast<BYTE*>(pv);
    while (left > 0) {
        const DWORD offset = m_dwPosition % kBlockSize;
        // From position 32760, 20 bytes are read as 8 from the first block and 12 from the second.
        const ULONG piece = std::min<ULONG>(left, kBlockSize - offset);
        std::memcpy(out, Block(m_dwPosition / kBlockSize) + offset, piece);
        out += piece;
        left -= piece;
        m_dwPosition += piece;
        if (pcbRead)
            *pcbRead += piece;
    }
    return S_OK;
}

STDMETHODIMP CChunkedMemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv || cb == 0)
        return S_OK;
    // The sum is taken in 64 bits because a DWORD could wrap round and pass the check. A write
    // that does not fit is refused before a byte is stored.
    if (static_cast<ULONGLONG>(m_dwPosition) + cb > kMaxStreamSize)
        return STG_E_MEDIUMFULL;
    // SetSize zeroes the gap left by a seek past the end. It cannot refuse the size, since the
    // check above has already bounded the position.
    if (m_dwPosition > m_dwSize) {
        ULARGE_INTEGER size{};
        size.QuadPart = m_dwPosition;
        SetSize(size);
    }
    auto* in = static_cast<const BYTE*>(pv);
    ULONG left = cb;
    while (left > 0) {
        const DWORD offset = m_dwPosition % kBlockSize;
        const ULONG piece = std::min<ULONG>(left, kBlockSize - offset);
        std::memcpy(Block(m_dwPosition / kBlockSize) + offset, in, piece);
        in += piece;
        left -= piece;
        m_dwPosition += piece;
        if (pcbWritten)
            *pcbWritten += piece;
    }
    // Overwriting inside the stream must not shorten it, hence the larger of the two.
    m_dwSize = std::max(m_dwSize, m_dwPosition);
    return S_OK;
}

STDMETHODIMP CChunkedMemoryStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                        ULARGE_INTEGER* plibNewPosition) {
    ULONGLONG target = 0;
    if (const HRESULT hr = SeekTarget(dlibMove, dwOrigin, m_dwPosition, m_dwSize, &target); FAILED(hr))
        return hr;
    m_dwPosition = static_cast<DWORD>(target);
    if (plibNewPosition)
        plibNewPosition->QuadPart = m_dwPosition;
    return S_OK;
}

STDMETHODIMP CChunkedMemoryStream::SetSize(ULARGE_INTEGER libNewSize) {
    if (libNewSize.QuadPart > kMaxStreamSize)
        return STG_E_MEDIUMFULL;
    const auto newSize = static_cast<DWORD>(libNewSize.QuadPart);
    // Rounds up: 32768 bytes need 1 block, 32769 need 2, and 0 needs none, which makes
    // m_nLastBlock -1. The position is not moved, even when the stream shrinks below it.
    const DWORD blocksNeeded =
        static_cast<DWORD>((static_cast<ULONGLONG>(newSize) + kBlockSize - 1) / kBlockSize);
    for (size_t i = blocksNeeded; i < m_pBlocks.size(); ++i)
        m_pBlocks[i].reset();
    m_nLastBlock = static_cast<LONG>(blocksNeeded) - 1;
    // Bytes that come back into the stream read as zero, not as old content.
    for (DWORD at = m_dwSize; at < newSize;) {
        // Growing from 10 to 40000 bytes clears 32758 bytes in block 0, then 7232 in block 1.
        const DWORD offset = at % kBlockSize;
        const DWORD piece = std::min(newSize - at, kBlockSize - offset);
        std::memset(Block(at / kBlockSize) + offset, 0, piece);
        at += piece;
    }
    m_dwSize = newSize;
    return S_OK;
}

HRESULT CChunkedMemoryStream::CopyToSequential(ISequentialStream* pTarget, ULONGLONG cb, ULONGLONG* pcbRead,
                                               ULONGLONG* pcbWritten) {
    if (pcbRead)
        *pcbRead = 0;
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pTarget)
        return STG_E_INVALIDPOINTER;
    ULONGLONG left = m_dwPosition < m_dwSize ? std::min<ULONGLONG>(cb, m_dwSize - m_dwPosition) : 0;
    while (left > 0) {
        const DWORD offset = m_dwPosition % kBlockSize;
        const ULONG piece = static_cast<ULONG>(std::min<ULONGLONG>(left, kBlockSize - offset));
        ULONG taken = 0;
        const HRESULT hr = WriteWhole(pTarget, Block(m_dwPosition / kBlockSize) + offset, piece, &taken);
        // The position moves by what the target took, so after a failure it stands at the first
        // byte not delivered and both counts are exact.
        m_dwPosition += taken;
        left -= taken;
        if (pcbRead)
            *pcbRead += taken;
        if (pcbWritten)
            *pcbWritten += taken;
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

STDMETHODIMP CChunkedMemoryStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                          ULARGE_INTEGER* pcbWritten) {
    return CopyToThroughSequential(*this, pstm, cb, pcbRead, pcbWritten);
}

STDMETHODIMP CChunkedMemoryStream::Commit(DWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP CChunkedMemoryStream::Revert() {
    return E_NOTIMPL;
}

STDMETHODIMP CChunkedMemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP CChunkedMemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP CChunkedMemoryStream::Stat(STATSTG* pstatstg, DWORD) {
    return FillStreamStat(pstatstg, m_dwSize);
}

STDMETHODIMP CChunkedMemoryStream::Clone(IStream**) {
    return E_NOTIMPL;
}
