#pragma once

// The channel endpoint the system's users hold: received packets wait in a
// queue for Read, and three auto-reset events tell of data, of a status notice
// and of the channel's close. Read never blocks.
//
// What the user leaves unread is bounded (CLinkLimits::cbChannelUnread, taken
// from the connection when the channel is made). The server does not wait for
// the client, and the link is one stream for every channel. At the bound the
// receive thread (OnData) waits for the user to read, so a user slower than
// the server still gets everything, at its own pace (the link pauses with it);
// a user that reads nothing for CLinkLimits::dwUnreadStallWait must not hold
// up the link for longer: its channel fails. The data queued until then stays
// readable, later data is dropped, the close event is set and the close
// result is VP_E_CHANNEL_OVERRUN; the user's Close still tells the server.

#include "comm/EndPoint.h"
#include "comm/LinkLimits.h"
#include "runtime/CritSec.h"
#include "runtime/WinEvent.h"

#include <atomic>
#include <deque>

class CSyncEndPoint : public CEndPoint {
public:
    // Throws the Win32 error as an unsigned long when an event cannot be made.
    CSyncEndPoint(DWORD cbPacket, CEndPointRegistry* pConnection);

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Close() override;

    void OnStatus(LONG lCode) override;
    void OnData(CAdvBuf packet, DWORD cbSize) override;
    void OnClose() override;

    HANDLE GetDataEvent() const { return m_evData.GetHandle(); }
    HANDLE GetStatusEvent() const { return m_evStatus.GetHandle(); }
    HANDLE GetCloseEvent() const { return m_evClose.GetHandle(); }

protected:
    ~CSyncEndPoint() override;

private:
    CWinEvent m_evData;
    CWinEvent m_evStatus;
    CWinEvent m_evClose;
    // Set by a Read that made room the receive thread waits for, and by the
    // user's Close.
    CWinEvent m_evRead;
    const CLinkLimits m_Limits;
    CCritSec m_csQueue;
    std::deque<CAdvBuf> m_ReceivedQueue;
    CAdvBuf m_pReceivedData;
    // Body bytes received and not yet read, under the queue lock.
    DWORD m_cbUnread = 0;
    bool m_bOverrun = false;
    // The receive thread waits for a read to make room (so Read sets
    // m_evRead), under the queue lock.
    bool m_bAwaitingRead = false;
    std::atomic<bool> m_bUserClosed = false;
};
