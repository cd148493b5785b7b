#pragma once

// A channel of a server link as its user sees it: a sequential stream whose
// Write frames the bytes into packets of at most EP_MAX_BODY body bytes for
// the connection. The first packet of a channel is EP_OPEN, the others
// EP_DATA, the last EP_CLOSE. The receiving half is CSyncEndPoint's.
//
// Write waits while the link holds as much as it may (see
// CThreadedConnection). The wait ends with the link's end, with the thread's
// termination, or with the channel's stop event: the user's own stop event,
// which the connection gives the channel it makes. A Write so ended fails and
// reports the bytes it took; they stay in the pending packet and go out with
// the next Write, Commit or Close.

#include "comm/AdvBuf.h"
#include "runtime/VPUnknown.h"

#include <atomic>

class CEndPointRegistry;

class CEndPoint : public VPUnknownImpl<ISequentialStream> {
public:
    // cbPacket: the size the connection asks for, header included twice over
    // (65536 gives packets of 65508 bytes).
    CEndPoint(DWORD cbPacket, CEndPointRegistry* pConnection);

    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    // Notices from the connection.
    virtual void OnStatus(LONG lCode) = 0;
    virtual void OnData(CAdvBuf packet, DWORD cbSize) = 0;
    virtual void OnClose() = 0;

    // Sends what is pending and the close, leaves the table and gives up the
    // user's reference. Always S_OK.
    virtual HRESULT Close();
    // Sends the pending packet when it holds body bytes, when the link has
    // room for it.
    virtual HRESULT Commit();
    virtual HRESULT Register();
    virtual void SetIndex(DWORD dwIndex) { m_dwIndex = dwIndex; }
    virtual HRESULT Unregister();

    // While set, Write keeps its last, partly filled packet for the next
    // Write, Commit or Close.
    void SetDeferredFlush(BOOL bFlag) { m_bDeferredFlush = bFlag; }
    // The event that ends a Write's wait for room (none: only the link's end
    // or the thread's termination does). The channel keeps its own handle.
    HRESULT SetStopEvent(HANDLE hStopEvent);
    DWORD GetIndex() const { return m_dwIndex; }

    // How the channel ended: S_OK while it is open, after the server closed it
    // and after the user closed it; the link's failure when the link ended
    // first, or VP_E_CHANNEL_OVERRUN when the user left too much unread, so
    // that the data received may be incomplete.
    HRESULT GetCloseResult() const { return m_hrClose; }
    // The link ended before the channel was closed.
    void OnLinkEnd(HRESULT hrEnd);

protected:
    ~CEndPoint() override;

    BOOL IsOpen() const { return m_bOpen; }
    void MarkClosed() { m_bOpen = false; }
    // Keeps the first failure only.
    void SetCloseResult(HRESULT hrClose);

private:
    // A packet with room for cbFirst body bytes, growing as it is filled.
    HRESULT PrepareMTU(ULONG cbFirst);
    // Sets the pending packet's size; returns it.
    DWORD SealMTU();
    // Hands the pending packet over at once (the close).
    HRESULT Flush();
    // Hands the pending packet over when the link has room for it.
    HRESULT FlushWhenRoom();
    HRESULT SendBareClose();

    BOOL m_bDeferredFlush = FALSE;
    DWORD m_dwNextType = EP_OPEN;
    DWORD m_cbPacket;
    CEndPointRegistry* m_pConnection;
    DWORD m_dwIndex = 0;
    DWORD m_dwSendClass = 1;
    CAdvBuf m_pMTU;
    std::atomic<BOOL> m_bOpen = TRUE;
    std::atomic<HRESULT> m_hrClose = S_OK;
    HANDLE m_hStopEvent = nullptr;
};
