#include "comm/SyncEndPoint.h"

#include "runtime/ScopedLock.h"

CSyncEndPoint::CSyncEndPoint(DWORD cbPacket, CEndPointRegistry* pConnection)
    : CEndPoint(cbPacket, pConnection), m_evData(FALSE, FALSE, nullptr, nullptr),
      m_evStatus(FALSE, FALSE, nullptr, nullptr), m_evClose(FALSE, FALSE, nullptr, nullptr) {}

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
        cbCopied += m_pReceivedData.Read(pbOut + cbCopied, cb - cbCopied);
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
    {
        CScopedLock lock(m_csQueue);
        m_ReceivedQueue.push_back(std::move(packet));
    }
    m_evData.Set();
}

void CSyncEndPoint::OnClose() {
    MarkClosed();
    m_evClose.Set();
}
