#include "comm/SyncEndPoint.h"

#include "comm/EndPointRegistry.h"
#include "runtime/ScopedLock.h"

#include <platform/trace.h>

#include <cstdint>

CSyncEndPoint::CSyncEndPoint(DWORD cbPacket, CEndPointRegistry* pConnection)
    : CEndPoint(cbPacket, pConnection), m_evData(FALSE, FALSE, nullptr, nullptr),
      m_evStatus(FALSE, FALSE, nullptr, nullptr), m_evClose(FALSE, FALSE, nullptr, nullptr),
      m_cbUnreadLimit((pConnection ? pConnection->GetLinkLimits() : CLinkLimits{}).cbChannelUnread) {}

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
    return S_OK;
}

void CSyncEndPoint::OnStatus(LONG) {
    m_evStatus.Set();
}

void CSyncEndPoint::OnData(CAdvBuf packet, DWORD cbSize) {
    packet.Header()->_size = cbSize;
    packet.Header()->_pos = 0;
    const DWORD cbBody = packet.Header()->GetBodySize();
    bool bOverrun = false;
    {
        CScopedLock lock(m_csQueue);
        if (m_bOverrun)
            return;
        // A packet always goes into an empty queue, whatever the bound.
        bOverrun = m_cbUnread && uint64_t{m_cbUnread} + cbBody > m_cbUnreadLimit;
        m_bOverrun = bOverrun;
        if (!bOverrun) {
            m_ReceivedQueue.push_back(std::move(packet));
            m_cbUnread += cbBody;
        }
    }
    if (bOverrun) {
        VX_TRACE(VxTraceLink, "ch=%u: its user left more than %u bytes unread: later data dropped",
                 GetIndex(), m_cbUnreadLimit);
        SetCloseResult(VP_E_CHANNEL_OVERRUN);
        m_evClose.Set();
    } else {
        m_evData.Set();
    }
}

void CSyncEndPoint::OnClose() {
    MarkClosed();
    m_evClose.Set();
}
