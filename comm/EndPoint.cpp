#include "comm/EndPoint.h"

#include "comm/EndPointRegistry.h"

CEndPoint::CEndPoint(DWORD cbPacket, CEndPointRegistry* pConnection)
    : VPUnknownImpl(IID_ISequentialStream), m_cbPacket(cbPacket - EP_HEADER_SIZE),
      m_pConnection(pConnection) {}

CEndPoint::~CEndPoint() = default;

HRESULT CEndPoint::PrepareMTU() {
    m_pMTU = CAdvBuf::Allocate(m_cbPacket);
    if (!m_pMTU)
        return E_OUTOFMEMORY;
    EPBuf* pHeader = m_pMTU.Header();
    pHeader->_index = m_dwIndex;
    pHeader->_hdrsize = EP_HEADER_SIZE;
    pHeader->_type = m_dwNextType;
    m_dwNextType = EP_DATA;
    return S_OK;
}

HRESULT CEndPoint::Flush() {
    CAdvBuf packet = std::move(m_pMTU);
    const DWORD cbSize = EP_HEADER_SIZE + packet.Header()->_pos;
    packet.Header()->_size = cbSize;
    if (!m_pConnection)
        return S_OK;
    return m_pConnection->Send(m_dwIndex, std::move(packet), cbSize, m_dwSendClass);
}

HRESULT CEndPoint::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (!m_bOpen) {
        if (pcbWritten)
            *pcbWritten = 0;
        return S_FALSE;
    }
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    const BYTE* pbData = static_cast<const BYTE*>(pv);
    ULONG cbLeft = cb;
    do {
        if (!m_pMTU) {
            const HRESULT hr = PrepareMTU();
            if (FAILED(hr))
                return hr;
        }
        const ULONG cbTaken = m_pMTU.Write(pbData, cbLeft);
        pbData += cbTaken;
        cbLeft -= cbTaken;
        // A full packet leaves at once; its send's failure reaches the user
        // through the channel's close notice, not here.
        if (m_pMTU.IsFull())
            Flush();
    } while (cbLeft);
    if (!m_bDeferredFlush && m_pMTU)
        Flush();
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CEndPoint::Commit() {
    if (!m_pMTU)
        return S_OK;
    if (m_pMTU.Header()->_pos == 0) {
        m_pMTU = {};
        return S_OK;
    }
    return Flush();
}

HRESULT CEndPoint::SendBareClose() {
    CAdvBuf packet = CAdvBuf::Allocate(EP_HEADER_SIZE);
    if (!packet)
        return E_OUTOFMEMORY;
    *packet.Header() = EPBuf{m_dwIndex, EP_HEADER_SIZE, 0, EP_HEADER_SIZE, 0, EP_CLOSE, 0};
    return m_pConnection ? m_pConnection->Send(m_dwIndex, std::move(packet), EP_HEADER_SIZE, m_dwSendClass)
                         : S_OK;
}

HRESULT CEndPoint::Close() {
    const bool bStarted = m_dwNextType == EP_DATA;
    if (m_bOpen.exchange(FALSE) && bStarted) {
        const bool bPendingData = m_pMTU && m_pMTU.Header()->_pos != 0;
        if (bPendingData && m_pMTU.Header()->_type == EP_DATA) {
            m_pMTU.Header()->_type = EP_CLOSE;
            Flush();
        } else {
            if (bPendingData)
                Flush();
            m_pMTU = {};
            SendBareClose();
        }
    }
    m_pMTU = {};
    Unregister();
    Release();
    return S_OK;
}

HRESULT CEndPoint::Register() {
    if (!m_pConnection)
        return E_FAIL;
    return m_pConnection->Register(this, &m_dwIndex);
}

HRESULT CEndPoint::Unregister() {
    return m_pConnection ? m_pConnection->Unregister(m_dwIndex, this) : S_OK;
}

void CEndPoint::OnLinkEnd(HRESULT hrEnd) {
    if (m_bOpen)
        m_hrClose = hrEnd;
}
