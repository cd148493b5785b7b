/*
 * Takes a body in pieces of any length through Write, with a null pointer as its end, and passes
 * it on decompressed or unchanged. The first bytes are held until the header can be examined. If
 * it shows the magic, an engine gets the header and what follows; otherwise the controller
 * m_pCompCtl supplies output streams, written at once or only when the whole size is known.
 * m_dwState keeps that choice for later calls. The helpers throw on failure and Write turns this
 * into an HRESULT. Reset clears the controller, and Write fails until one is set again.
 */
#include "runtime/CodecAdapter.h"

#include "interfaces/VPEngineErrors.h"
#include "runtime/CodecTable.h"
#include "runtime/StreamCopy.h"
#include "runtime/VPGetClassObject.h"
#include "runtime/WinErrorException.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr BYTE kMagic[4] = {'V', 'L', 'X', '2'};
// Bits that SetInitFlags lets a caller set; the others are dropped without an error.
constexpr DWORD kInitFlagsMask = 0x20 | 0x40 | 0x200 | 0x8000;

// Builds the number byte by byte, so neither alignment nor the machine's byte order matters: 01 02
// 00 00 gives 513.
DWORD ReadLE32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

LARGE_INTEGER Zero() {
    LARGE_INTEGER li;
    li.QuadPart = 0;
    return li;
}

} // namespace

CCodecAdapter::CCodecAdapter() {
    EnsureCodecTable();
    Reset();
}

CCodecAdapter::~CCodecAdapter() {
    Reset();
    // Reset leaves the engine in place when its CleanUp fails, so it is released here; after a
    // successful Reset the pointer is null.
    if (m_pDecompressor)
        m_pDecompressor->Release();
    if (m_pDelayedBuffer)
        m_pDelayedBuffer->Release();
}

STDMETHODIMP CCodecAdapter::SetOutStream(ISequentialStream* pStream) {
    m_outStream = pStream;
    return S_OK;
}

STDMETHODIMP CCodecAdapter::Reset() {
    if (m_pDecompressor) {
        const HRESULT hr = m_pDecompressor->CleanUp();
        // Leaves everything as it was, including the state and the streams. The delayed buffer is
        // not touched on success either; StartPassThrough replaces it when the next delayed body
        // begins.
        if (FAILED(hr))
            return hr;
        m_pDecompressor->Release();
        m_pDecompressor = nullptr;
        m_clsidDecompressor = GUID_NULL;
    }
    m_outStream = nullptr;
    m_pOutputBackupStream = nullptr;
    std::memset(m_pBuffer, 0, sizeof m_pBuffer);
    m_nDataLen = 0;
    m_dwState = STATE_FRESH;
    m_InitData = VPENGINE_INITDATA{};
    m_pCompCtl = nullptr;
    return S_OK;
}

STDMETHODIMP CCodecAdapter::GetInfo(void** ppInfo) {
    if (!ppInfo)
        return E_POINTER;
    if (m_pDecompressor)
        return m_pDecompressor->GetInfo(ppInfo);
    *ppInfo = nullptr;
    return S_OK;
}

// The limit is read when a buffer is created, so a change does not reach one that is already
// filling.
void CCodecAdapter::SetDelayedMemoryLimit(DWORD dwLimit) {
    m_dwDelayedMemoryLimit = dwLimit;
}

STDMETHODIMP CCodecAdapter::SetInitFlags(DWORD dwFlags) {
    // Flags add up over several calls until Reset clears them; 0x21 adds only 0x20.
    m_InitData.dwFlags |= dwFlags & kInitFlagsMask;
    return S_OK;
}

STDMETHODIMP CCodecAdapter::ExtractBitmap(BYTE* pBuffer, DWORD cbLength) {
    return m_pDecompressor ? m_pDecompressor->ExtractBitmap(pBuffer, cbLength) : E_FAIL;
}

STDMETHODIMP CCodecAdapter::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    try {
        if (!m_pCompCtl)
            return E_FAIL;
        // Null with length 0 is the end mark, and null with a length is an error. A real pointer
        // with length 0 does nothing, so that an empty piece is not taken for the end.
        if (!pv && cb != 0)
            return STG_E_INVALIDPOINTER;
        if (pv && cb == 0)
            return S_OK;
        const bool bEnd = !pv;
        const auto* pData = static_cast<const BYTE*>(pv);
        if (m_dwState == STATE_FRESH)
            m_dwState = STATE_HEADER;

        ULONG written = 0;
        switch (m_dwState) {
        case STATE_HEADER:
            written = CollectHeader(pData, cb, bEnd);
            break;
        case STATE_ENGINE:
            ThrowOnFailure(m_pDecompressor->Write(pv, cb, &written),
                           "m_pDecompressor->Write(pv, cb, &cbWritten)");
            written = cb;
            break;
        default:
            written = PassThrough(pData, cb, bEnd);
            break;
        }
        if (pcbWritten)
            *pcbWritten = written;
        return S_OK;
    } catch (...) {
        // No C++ exception may cross a COM method. The helpers' errors, thrown as pointers to
        // CWinErrorException, become the return value here, and *pcbWritten stays 0.
        return HResultFromCurrentException();
    }
}

// Collects the first 52 bytes, then decides between an engine and pass-through.
ULONG CCodecAdapter::CollectHeader(const BYTE* pData, ULONG cb, bool bEnd) {
    // With 40 bytes held, a piece of 100 gives 12 to the header and leaves 88 as the rest. At the
    // end mark cb is 0, so nothing is copied from the null pointer.
    const ULONG nTaken = std::min<ULONG>(cb, kHeaderLength - m_nDataLen);
    if (nTaken > 0) {
        std::memcpy(m_pBuffer + m_nDataLen, pData, nTaken);
        m_nDataLen += nTaken;
    }
    // The header is still short, so the whole piece went into it and nTaken equals cb.
    if (m_nDataLen < kHeaderLength && !bEnd)
        return cb;

    // What was collected is examined zero-padded: the buffer beyond
    // m_nDataLen is kept zero.
    const BYTE* pRest = pData ? pData + nTaken : nullptr;
    const ULONG cbRest = cb - nTaken;
    // The lowest matching offset wins. The zero padding can't complete a match, because the magic
    // contains no zero byte.
    for (DWORD offset = 0; offset <= kMaxMagicOffset; ++offset)
        if (std::memcmp(m_pBuffer + offset, kMagic, sizeof kMagic) == 0)
            return StartEngine(offset, nTaken, pRest, cbRest, bEnd);
    return StartPassThrough(nTaken, pRest, cbRest, bEnd);
}

ULONG CCodecAdapter::StartEngine(DWORD dwMagicOffset, ULONG nTaken, const BYTE* pRest, ULONG cbRest,
                                 bool bEnd) {
    // The codec number lies at a fixed distance from the magic and so moves with it.
    const DWORD dwCodecID = ReadLE32(m_pBuffer + dwMagicOffset + kCodecNumberOffset);
    CLSID clsid{};
    // A magic with an unknown codec number fails the Write; it does not fall back to pass-through.
    if (FAILED(FindCodecById(dwCodecID, &clsid)))
        throw new CWinErrorException(VPENGINE_E_NOCODEC, "FindCodecById(dwCodecID, &clsid)");

    // An engine held from an earlier body is used again only for the same codec.
    if (m_pDecompressor && m_clsidDecompressor != clsid) {
        ThrowOnFailure(m_pDecompressor->CleanUp(), "m_pDecompressor->CleanUp()");
        m_pDecompressor->Release();
        m_pDecompressor = nullptr;
    }
    if (!m_pDecompressor) {
        ThrowOnFailure(
            VPGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IVPEngine,
                             reinterpret_cast<void**>(&m_pDecompressor)),
            "VPGetClassObject(clsid, CLSCTX_INPROC_SERVER, NULL, IID_IVPEngine, &m_pDecompressor)");
        // Recorded only once the engine exists, so that the comparison above describes the engine
        // actually held.
        m_clsidDecompressor = clsid;
    } else {
        ThrowOnFailure(m_pDecompressor->CleanUp(), "m_pDecompressor->CleanUp()");
    }

    m_InitData.pCompCtl = m_pCompCtl;
    m_InitData.dwMode = VPENGINE_MODE_DECOMPRESS;
    m_InitData.pOutStream = m_outStream;
    // Set before Init, so once an engine has been chosen no later piece is collected as a header
    // again.
    m_dwState = STATE_ENGINE;
    ThrowOnFailure(m_pDecompressor->Init(&m_InitData, sizeof(VPENGINE_INITDATA), nullptr),
                   "m_pDecompressor->Init(&m_InitData, sizeof(VPENGINE_INITDATA), NULL)");
    ULONG written = 0;
    // The engine gets all collected bytes, including those ahead of the magic, but not the zero
    // padding.
    ThrowOnFailure(m_pDecompressor->Write(m_pBuffer, m_nDataLen, &written),
                   "m_pDecompressor->Write(m_pBuffer, m_nDataLen, &cbWritten)");
    std::memset(m_pBuffer, 0, sizeof m_pBuffer);
    m_nDataLen = 0;
    // The count so far was for the header, part of which may have come from earlier calls; only
    // bytes of the current piece may enter the result.
    written = 0;
    if (cbRest > 0)
        ThrowOnFailure(m_pDecompressor->Write(pRest, cbRest, &written),
                       "m_pDecompressor->Write(pv, cb, &cbWritten)");
    else if (bEnd)
        ThrowOnFailure(m_pDecompressor->Write(nullptr, 0, &written),
                       "m_pDecompressor->Write(NULL, 0, &cbWritten)");
    // Counts in the caller's terms: 12 bytes taken into the header and 88 passed on make 100. The
    // minimum keeps an engine that reports more from raising the result above cb.
    return nTaken + std::min(written, cbRest);
}

ULONG CCodecAdapter::StartPassThrough(ULONG nTaken, const BYTE* pRest, ULONG cbRest, bool bEnd) {
    // The stream from SetOutStream serves the engine path only; pass-through writes to those the
    // controller supplies.
    m_outStream = nullptr;
    m_pOutputBackupStream = nullptr;
    VPCREATESTREAM_PARAMS crsParam{VPSTREAM_KIND_1 | VPSTREAM_MODE_DIRECT | VPSTREAM_MODE_DELAYED,
                                   VPSTREAM_TYPE_DECOMPRESSED,
                                   VPSTREAM_SOURCE_PASSTHROUGH,
                                   &m_dwPassMode,
                                   &m_dwPassKind,
                                   &m_outStream,
                                   &m_pOutputBackupStream,
                                   nullptr};
    ThrowOnFailure(m_pCompCtl->CreateStream(crsParam), "m_pCompCtl->CreateStream(crsParam)");
    // Both modes were offered, but the answer must be exactly one of them, since later code tests
    // it by equality.
    if (m_dwPassMode != VPSTREAM_MODE_DIRECT && m_dwPassMode != VPSTREAM_MODE_DELAYED)
        throw new CWinErrorException(VPENGINE_E_OUTPUTMODE, "CreateStream answered no usable mode");

    const DWORD nCollected = m_nDataLen;
    m_nDataLen = 0;
    if (bEnd) {
        // The whole body was shorter than a header.
        if (m_dwPassMode == VPSTREAM_MODE_DELAYED)
            AnnounceSize(nCollected);
        // Must come after AnnounceSize, which replaces the streams. The bytes are still in
        // m_pBuffer, so even delayed mode needs no buffer for them.
        DeliverHeld(m_pBuffer, nCollected);
        EndOutput();
        std::memset(m_pBuffer, 0, sizeof m_pBuffer);
        return 0;
    }

    m_dwState = STATE_PASSTHROUGH;
    ULONG written = 0;
    if (m_dwPassMode == VPSTREAM_MODE_DELAYED) {
        // An earlier buffer may still hold bytes of a body that never reached its end, so each
        // delayed body starts with a new one.
        if (m_pDelayedBuffer)
            m_pDelayedBuffer->Release();
        m_pDelayedBuffer = new CDelayedBufferStream(m_dwDelayedMemoryLimit);
        ThrowOnFailure(m_pDelayedBuffer->Write(m_pBuffer, nCollected, nullptr),
                       "m_pDelayedBuffer->Write(header)");
        if (cbRest > 0)
            ThrowOnFailure(m_pDelayedBuffer->Write(pRest, cbRest, &written),
                           "m_pDelayedBuffer->Write(pv, cb)");
    } else {
        DeliverHeld(m_pBuffer, nCollected);
        if (cbRest > 0)
            written = WriteOutput(pRest, cbRest);
    }
    std::memset(m_pBuffer, 0, sizeof m_pBuffer);
    return nTaken + written;
}

// In direct mode the result may be less than cb, and the caller has to send the rest again. In
// delayed mode nothing goes out before the end mark.
ULONG CCodecAdapter::PassThrough(const BYTE* pData, ULONG cb, bool bEnd) {
    if (m_dwPassMode == VPSTREAM_MODE_DIRECT) {
        if (bEnd) {
            EndOutput();
            return 0;
        }
        return WriteOutput(pData, cb);
    }
    if (!m_pDelayedBuffer)
        m_pDelayedBuffer = new CDelayedBufferStream(m_dwDelayedMemoryLimit);
    if (bEnd) {
        FlushDelayedBuffer();
        return 0;
    }
    ULONG written = 0;
    ThrowOnFailure(m_pDelayedBuffer->Write(pData, cb, &written),
                   "m_pDelayedBuffer->Write(pv, cb, &cbWritten)");
    return written;
}

// The end of a held-back body: announce its size, copy it out, free it. A
// copy cut short fails before the end mark, and the buffer is kept.
void CCodecAdapter::FlushDelayedBuffer() {
    STATSTG stat{};
    ThrowOnFailure(m_pDelayedBuffer->Stat(&stat, STATFLAG_NONAME),
                   "m_pDelayedBuffer->Stat(&stat, STATFLAG_NONAME)");
    const DWORD dwSize = static_cast<DWORD>(stat.cbSize.QuadPart);
    AnnounceSize(dwSize);
    CopyDelayedBuffer(m_outStream, dwSize, "m_pDelayedBuffer->CopyTo(m_outStream)");
    if (m_pOutputBackupStream)
        CopyDelayedBuffer(m_pOutputBackupStream, dwSize, "m_pDelayedBuffer->CopyTo(m_pOutputBackupStream)");
    // SetSize does not move a stream's position, so without the rewind the next write would start
    // beyond the new end.
    ThrowOnFailure(m_pDelayedBuffer->Seek(Zero(), STREAM_SEEK_SET, nullptr), "m_pDelayedBuffer->Seek(0)");
    ULARGE_INTEGER empty{};
    ThrowOnFailure(m_pDelayedBuffer->SetSize(empty), "m_pDelayedBuffer->SetSize(0)");
    EndOutput();
}

// Tells the controller the final size and takes both output streams anew from its answer, so this
// has to run before any byte of a delayed body is written. If no backup stream comes back, the
// backup steps are skipped.
void CCodecAdapter::AnnounceSize(DWORD dwSize) {
    m_outStream = nullptr;
    m_pOutputBackupStream = nullptr;
    VPWRITEREADY_PARAMS params{0, dwSize, nullptr, &m_outStream, &m_pOutputBackupStream};
    ThrowOnFailure(m_pCompCtl->WriteReady(params), "m_pCompCtl->WriteReady(params)");
}

void CCodecAdapter::CopyDelayedBuffer(ISequentialStream* pTarget, DWORD dwSize, const char* pszContext) {
    // Writing and copying both leave the position behind the last byte, so without this the second
    // copy, for the backup, would find nothing to read.
    ThrowOnFailure(m_pDelayedBuffer->Seek(Zero(), STREAM_SEEK_SET, nullptr), "m_pDelayedBuffer->Seek(0)");
    ULONGLONG copied = 0;
    ThrowOnFailure(m_pDelayedBuffer->CopyToSequential(pTarget, dwSize, nullptr, &copied), pszContext);
    if (copied != dwSize)
        throw new CWinErrorException(STG_E_WRITEFAULT, pszContext);
}

// Writes the producer's bytes to the output stream, then exactly what it took
// to the backup stream, so that a producer that sends the rest again does not
// give the backup any byte twice; returns what the output stream took.
ULONG CCodecAdapter::WriteOutput(const void* pData, ULONG cb) {
    if (!m_outStream)
        throw new CWinErrorException(STG_E_INVALIDPOINTER, "m_outStream");
    // Leaves early because the check below would take a count of 0 for a fault.
    if (cb == 0)
        return 0;
    ULONG written = 0;
    ThrowOnFailure(m_outStream->Write(pData, cb, &written), "m_outStream->Write(pv, cb, &cbWritten)");
    // Success without progress counts as a failure; otherwise a producer that resends the rest
    // could go on for ever.
    if (written == 0)
        throw new CWinErrorException(STG_E_WRITEFAULT, "m_outStream->Write(pv, cb, &cbWritten)");
    // Keeps a stream that reports too much from making the backup read past pData. If the output
    // takes 60 of 100 bytes, the backup gets those 60 and the producer sends the other 40 again.
    written = std::min(written, cb);
    if (m_pOutputBackupStream)
        ThrowOnFailure(WriteWhole(m_pOutputBackupStream, pData, written),
                       "m_pOutputBackupStream->Write(pv, cb, &cbWritten)");
    return written;
}

// Bytes the adapter itself holds (a collected header) reach both streams whole.
void CCodecAdapter::DeliverHeld(const void* pData, ULONG cb) {
    if (!m_outStream)
        throw new CWinErrorException(STG_E_INVALIDPOINTER, "m_outStream");
    // Earlier Write calls have already reported these bytes as taken, so the producer will not
    // send them again and a partial write must be completed here.
    ThrowOnFailure(WriteWhole(m_outStream, pData, cb), "m_outStream->Write(pv, cb, &cbWritten)");
    if (m_pOutputBackupStream)
        ThrowOnFailure(WriteWhole(m_pOutputBackupStream, pData, cb),
                       "m_pOutputBackupStream->Write(pv, cb, &cbWritten)");
}

void CCodecAdapter::EndOutput() {
    if (!m_outStream)
        throw new CWinErrorException(STG_E_INVALIDPOINTER, "m_outStream");
    ULONG written = 0;
    // A null write is the end mark for these streams too. The output gets it first, and if that
    // fails the backup gets none.
    ThrowOnFailure(m_outStream->Write(nullptr, 0, &written), "m_outStream->Write(NULL, 0, &cbWritten)");
    if (m_pOutputBackupStream)
        ThrowOnFailure(m_pOutputBackupStream->Write(nullptr, 0, &written),
                       "m_pOutputBackupStream->Write(NULL, 0, &cbWritten)");
}
