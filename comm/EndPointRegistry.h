#pragma once

// The channel table of a server link and every walk over it, under the
// registry lock. The table holds one reference on each registered channel.
//
// Registration and the end of a link are serialised by the lock, so a channel
// is either registered while the link is up (and then told when it ends) or
// refused: no channel can be left registered on a link that is gone.

#include "comm/AdvBuf.h"
#include "comm/ChannelTable.h"
#include "comm/LinkLimits.h"
#include "runtime/CritSec.h"

#include <platform/errors.h>

#include <atomic>

class CEndPoint;

class CEndPointRegistry {
public:
    CEndPointRegistry() = default;
    CEndPointRegistry(const CEndPointRegistry&) = delete;
    CEndPointRegistry& operator=(const CEndPointRegistry&) = delete;
    virtual ~CEndPointRegistry();

    // Takes a channel's packet for the link, whatever the result.
    virtual HRESULT Send(DWORD dwIndex, CAdvBuf packet, DWORD cbSize, DWORD dwClass) = 0;
    // Send for a channel's data, from the channel itself (its index may go to
    // another channel while it waits): a link that bounds what it holds first
    // waits for room, until hStopEvent (when given) is set or the calling
    // thread is terminated. A wait so ended leaves the packet with the caller
    // and gives VP_E_WRITE_CANCELLED, or the failure of the wait; otherwise
    // the packet is taken as by Send. Without a bound, Send at once.
    virtual HRESULT SendWhenRoom(const CEndPoint* pEndPoint, CAdvBuf& packet, DWORD cbSize, DWORD dwClass,
                                 HANDLE hStopEvent);

    // Gives the channel an index and takes a reference on it. Refused with the
    // link's end result when the link is down.
    HRESULT Register(CEndPoint* pEndPoint, DWORD* pdwIndex);
    // Takes the channel out of the table when the index still holds it.
    HRESULT Unregister(DWORD dwIndex, CEndPoint* pEndPoint);
    BOOL IsRegistered(DWORD dwIndex);
    // Every registered channel gets its status notice (lCode non-zero) or its
    // close notice; nothing leaves the table.
    void NotifyEndPoints(LONG lCode);

    BOOL IsConnected() const { return m_bConnected; }

    // The bounds of the link's memory; set before the first channel is made
    // (a channel takes its receive bound when it is made).
    const CLinkLimits& GetLinkLimits() const { return m_Limits; }
    void SetLinkLimits(const CLinkLimits& limits) { m_Limits = limits; }

protected:
    // The link is up: channels may register.
    void SetConnected();
    // The link ended with hrEnd: no more registrations; every channel is told
    // (status notice with a non-zero lCode, else close notice), learns that
    // its data may be incomplete, and leaves the table.
    virtual void CloseAllEndPoints(LONG lCode, HRESULT hrEnd);
    // The live channel a server packet of that type is for, with a reference
    // held for the packet, or none (the index is free, retired or 0).
    CEndPoint* AcquireReceiver(DWORD dwIndex, DWORD dwType);

    CCritSec m_csRegistry;
    CChannelTable m_Channels;
    std::atomic<bool> m_bConnected = false;
    HRESULT m_hrLinkEnd = S_OK;
    CLinkLimits m_Limits;
};
