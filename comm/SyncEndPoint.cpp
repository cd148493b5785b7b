#include "comm/SyncEndPoint.h"

#include "comm/EndPointRegistry.h"
#include "runtime/ScopedLock.h"

#include <platform/trace.h>

#include <cstdint>

CSyncEndPoint::CSyncEndPoint(DWORD cbPacket, CEndPointRegistry* pConnection)
    : CEndPoint(cbPacket, pConnection), m_evData(FALSE, FALSE, nullptr, nullptr),
      m_evStatus(FALSE, FALSE, nullptr, nullptr), m_evClose(FALSE, FALSE, nullptr, nullptr),
      m_evRead(FALSE, FALSE, nullptr, nullptr),
      m_Limits(pConnection ? pConnection->GetLinkLimits() : CLinkLimits{}) {}

CSyncEndPoint::~CSyncEndPoint() = default;

HRESULT CSyncEndPoint::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    BYTE* pbOut = static_cast<BYTE*>(pv);
    ULONG cbCopied = 0;
    CScopedLock lock(m_csQueue);
    while (cbCopied < cb) {
        if (!m_pReceivedData) {
            if (m_ReceivedQueue.empty())
                break;
            m_pReceivedData = std::move(m_ReceivedQueue.front());
            m_ReceivedQueue.pop_front();
        }
        const ULONG cbTaken = m_pReceivedData.Read(pbOut + cbCopied, cb - cbCopied);
        cbCopied += cbTaken;
        m_cbUnread -= cbTaken;
        if (m_pReceivedData.IsReadToEnd())
            m_pReceivedData = {};
    }
    if (pcbRead)
        *pcbRead = cbCopied;
    if (cbCopied && m_bAwaitingRead)
        m_evRead.Set();
    return S_OK;
}

HRESULT CSyncEndPoint::Close() {
    // A receive thread waiting for room stops waiting: nobody reads now.
    // (The base's Close may release the last reference.)
    m_bUserClosed = true;
    m_evRead.Set();
    return CEndPoint::Close();
}

void CSyncEndPoint::OnStatus(LONG) {
    m_evStatus.Set();
}

void CSyncEndPoint::OnData(CAdvBuf packet, DWORD cbSize) {
    packet.Header()->_size = cbSize;
    packet.Header()->_pos = 0;
    const DWORD cbBody = packet.Header()->GetBodySize();
    // At the bound the link waits for the user as long as each wait sees a
    // read; a user that read nothing for the stall wait fails its channel.
    for (;;) {
        {
            CScopedLock lock(m_csQueue);
            if (m_bOverrun)
                return;
            // A packet always goes into an empty queue, whatever the bound.
            m_bAwaitingRead = m_cbUnread && uint64_t{m_cbUnread} + cbBody > m_Limits.cbChannelUnread;
            if (!m_bAwaitingRead) {
                m_ReceivedQueue.push_back(std::move(packet));
                m_cbUnread += cbBody;
                break;
            }
        }
        if (m_bUserClosed)
            return;
        if (WaitForSingleObject(m_evRead.GetHandle(), m_Limits.dwUnreadStallWait) != WAIT_OBJECT_0) {
            {
                CScopedLock lock(m_csQueue);
                m_bOverrun = true;
            }
            VX_TRACE(VxTraceLink,
                     "ch=%u: its user left more than %u bytes unread for %u ms: later data dropped",
                     GetIndex(), m_Limits.cbChannelUnread, m_Limits.dwUnreadStallWait);
            SetCloseResult(VP_E_CHANNEL_OVERRUN);
            m_evClose.Set();
            return;
        }
    }
    m_evData.Set();
}

void CSyncEndPoint::OnClose() {
    MarkClosed();
    m_evClose.Set();
}
