#pragma once

// The channel endpoint the system's users hold: received packets wait in a
// queue for Read, and three auto-reset events tell of data, of a status notice
// and of the channel's close. Read never blocks.

#include "comm/EndPoint.h"
#include "runtime/CritSec.h"
#include "runtime/WinEvent.h"

#include <deque>

class CSyncEndPoint : public CEndPoint {
public:
    // Throws the Win32 error as an unsigned long when an event cannot be made.
    CSyncEndPoint(DWORD cbPacket, CEndPointRegistry* pConnection);

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;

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
    CCritSec m_csQueue;
    std::deque<CAdvBuf> m_ReceivedQueue;
    CAdvBuf m_pReceivedData;
};
