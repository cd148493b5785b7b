#pragma once

// CCodecAdapter sits between the producer of a body and its consumer. The
// producer writes the body as it arrives; the adapter tells from its first 52
// bytes whether it is compressed: the magic "VLX2" at one of the offsets 0 to
// 19 and, 28 bytes after the magic, the little-endian codec number. A
// compressed body is decoded by the engine that the codec table registers for
// that number; a plain body passes through unchanged, at once (mode 1) or held
// back until its end so that its size can be announced first (mode 2; the
// body waits in memory up to a limit and in a temporary file beyond it). The
// consumer takes part through ICompCtl.
//
// The callback and the output streams belong to the consumer, which keeps them
// alive while the adapter may use them. One thread at a time.

#include "runtime/CodecSelector.h"
#include "runtime/DelayedBufferStream.h"

class CCodecAdapter : public CCodecSelector {
public:
    static constexpr DWORD kHeaderLength = 52;
    static constexpr DWORD kMaxMagicOffset = 19;
    static constexpr DWORD kCodecNumberOffset = 28;

    // Builds the codec table (a failure shows later, in the selections).
    CCodecAdapter();
    ~CCodecAdapter() override;

    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // Feeds the next bytes of the body; Write(NULL, 0) ends it.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP SetOutStream(ISequentialStream* pStream) override;
    STDMETHODIMP GetAction(int*) override { return E_NOTIMPL; }
    STDMETHODIMP GetField(IVP_FieldBase**) override { return E_NOTIMPL; }
    // Ends the engine's job and forgets the streams, the header, the state,
    // the initialisation data and the callback; the delayed buffer is kept.
    STDMETHODIMP Reset() override;

    STDMETHOD(GetInfo)(void** ppInfo);
    // ORs the bits 0x20, 0x40, 0x200 and 0x8000, and no others, into the
    // engine's initialisation flags.
    STDMETHOD(SetInitFlags)(DWORD dwFlags);
    STDMETHOD(ExtractBitmap)(BYTE* pBuffer, DWORD cbLength);

    // How much of a held-back body waits in memory before the rest goes to a
    // temporary file; for the next held-back body.
    void SetDelayedMemoryLimit(DWORD dwLimit);

private:
    enum : DWORD { STATE_FRESH = 0, STATE_HEADER = 1, STATE_ENGINE = 2, STATE_PASSTHROUGH = 3 };

    ULONG CollectHeader(const BYTE* pData, ULONG cb, bool bEnd);
    ULONG StartEngine(DWORD dwMagicOffset, ULONG nTaken, const BYTE* pRest, ULONG cbRest, bool bEnd);
    ULONG StartPassThrough(ULONG nTaken, const BYTE* pRest, ULONG cbRest, bool bEnd);
    ULONG PassThrough(const BYTE* pData, ULONG cb, bool bEnd);
    void FlushDelayedBuffer();
    void CopyDelayedBuffer(ISequentialStream* pTarget, DWORD dwSize, const char* pszContext);
    void AnnounceSize(DWORD dwSize);
    ULONG WriteOutput(const void* pData, ULONG cb);
    void DeliverHeld(const void* pData, ULONG cb);
    void EndOutput();

    IVPEngine* m_pDecompressor = nullptr;
    CLSID m_clsidDecompressor = GUID_NULL;
    VPENGINE_INITDATA m_InitData{};
    DWORD m_dwState = STATE_FRESH;
    CDelayedBufferStream* m_pDelayedBuffer = nullptr;
    DWORD m_dwDelayedMemoryLimit = CDelayedBufferStream::kDefaultMemoryLimit;
    ISequentialStream* m_outStream = nullptr;
    ISequentialStream* m_pOutputBackupStream = nullptr;
    BYTE m_pBuffer[64] = {};
    DWORD m_nDataLen = 0;
    DWORD m_dwPassMode = 0;
    DWORD m_dwPassKind = 0;
};
