#pragma once

// The compressed body of a POST request on its way to the server channel:
// the codec engine writes into it, and it refuses any byte beyond the size the
// engine announced, so a body never goes out longer than its Content-Length.

#include "comm/EndPoint.h"
#include "runtime/VPUnknown.h"

class CCompressedBodyStream : public VPUnknownImpl<ISequentialStream> {
public:
    // The channel is not owned.
    explicit CCompressedBodyStream(CEndPoint* pEP);

    // The total size of the compressed body, as the engine announced it.
    void SetAnnouncedSize(DWORD dwSize) { m_dwAnnounced = dwSize; }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    // Passes the bytes to the channel; bytes beyond the announced size are a
    // failure and nothing of them is written. The engine's final Write(NULL,
    // 0) after the whole body flushes the channel.
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

private:
    CEndPoint* m_pEP;
    DWORD m_dwWritten = 0;
    DWORD m_dwAnnounced = 0;
};
