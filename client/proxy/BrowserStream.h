#pragma once

// What the HTTP tunnel writes to the browser: the response head, the body from
// the processor, the codec adapter or an engine, or an error page. It goes to
// the browser's socket, and the stream counts the bytes the socket took, so
// the connection knows whether the browser has had anything yet: before the
// first byte a failure can still be told with an error page, after it only
// with a reset. A zero-length write (an end mark) sends nothing.

#include "client/proxy/MemberStream.h"
#include "comm/VPSocket.h"

class CBrowserStream final : public CMemberStream {
public:
    void SetSocket(VPSocket* pSocket) { m_pSocket = pSocket; }

    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    // The bytes the socket took (some may wait in its coalescing buffer).
    ULONGLONG BytesWritten() const { return m_cbWritten; }

private:
    VPSocket* m_pSocket = nullptr;
    ULONGLONG m_cbWritten = 0;
};
