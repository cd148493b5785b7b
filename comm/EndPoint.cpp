/*
 * Cuts a user's byte stream into packets and passes them to the connection. Write fills the
 * pending packet m_pMTU, made by PrepareMTU, and sends it through FlushWhenRoom, which may wait;
 * Close uses Flush, which goes through the connection's plain Send. Register has to come before
 * the first Write, because PrepareMTU copies the channel index into each header. Without a
 * connection, packets are dropped and the sends report S_OK.
 */
#include "comm/EndPoint.h"

#include "comm/EndPointRegistry.h"

#include <platform/kernel.h>
#include <platform/trace.h>

CEndPoint::CEndPoint(DWORD cbPacket, CEndPointRegistry* pConnection)
    : VPUnknownImpl(IID_ISequentialStream), m_cbPacket(cbPacket - EP_HEADER_SIZE),
      m_pConnection(pConnection) {}

CEndPoint::~CEndPoint() {
    if (m_hStopEvent)
        CloseHandle(m_hStopEvent);
}

HRESULT CEndPoint::SetStopEvent(HANDLE hStopEvent) {
    HANDLE hOwn = nullptr;
    // The duplicate is made before the old handle is closed, so a failure leaves the previous stop
    // event in force. A null argument just removes it.
    if (hStopEvent && !DuplicateHandle(GetCurrentProcess(), hStopEvent, GetCurrentProcess(), &hOwn, 0, FALSE,
                                       DUPLICATE_SAME_ACCESS))
        return HRESULT_FROM_WIN32(GetLastError());
    if (m_hStopEvent)
        CloseHandle(m_hStopEvent);
    m_hStopEvent = hOwn;
    return S_OK;
}

HRESULT CEndPoint::PrepareMTU(ULONG cbFirst) {
    m_pMTU = CAdvBuf::AllocateToFill(m_cbPacket, cbFirst);
    if (!m_pMTU)
        return E_OUTOFMEMORY;
    EPBuf* pHeader = m_pMTU.Header();
    pHeader->_index = m_dwIndex;
    pHeader->_hdrsize = EP_HEADER_SIZE;
    pHeader->_type = m_dwNextType;
    // Advanced only after the allocation succeeded, so a failed first attempt leaves EP_OPEN for
    // the next one. Close also reads this as the sign that a first packet was made.
    m_dwNextType = EP_DATA;
    return S_OK;
}

DWORD CEndPoint::SealMTU() {
    const DWORD cbSize = EP_HEADER_SIZE + m_pMTU.Header()->_pos;
    m_pMTU.Header()->_size = cbSize;
    return cbSize;
}

HRESULT CEndPoint::Flush() {
    const DWORD cbSize = SealMTU();
    // The size is taken first, since the move leaves m_pMTU empty and the next Write then starts a
    // new packet.
    CAdvBuf packet = std::move(m_pMTU);
    if (!m_pConnection)
        return S_OK;
    return m_pConnection->Send(m_dwIndex, std::move(packet), cbSize, m_dwSendClass);
}

HRESULT CEndPoint::FlushWhenRoom() {
    const DWORD cbSize = SealMTU();
    if (!m_pConnection) {
        m_pMTU = {};
        return S_OK;
    }
    const HRESULT hr = m_pConnection->SendWhenRoom(this, m_pMTU, cbSize, m_dwSendClass, m_hStopEvent);
    // A wait that was ended leaves the packet pending: what it holds goes
    // with the next Write, Commit or Close.
    if (hr == S_OK || m_pMTU)
        return hr;
    // Refused: the link or the channel is gone, and says why.
    const HRESULT hrClose = m_hrClose;
    if (FAILED(hrClose))
        return hrClose;
    // A success code other than S_OK still means the packet was not sent, so it is turned into a
    // failure: 1 becomes 0x80070001.
    return FAILED(hr) ? hr : HRESULT_FROM_WIN32(static_cast<DWORD>(hr));
}

HRESULT CEndPoint::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!m_bOpen)
        return S_FALSE;
    if (const HRESULT hrClose = m_hrClose; FAILED(hrClose))
        return hrClose;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    const BYTE* pbData = static_cast<const BYTE*>(pv);
    ULONG cbLeft = cb;
    HRESULT hr = S_OK;
    // The body runs at least once, so a Write of 0 bytes on a new channel still makes its EP_OPEN
    // packet. A Write of 100000 bytes into an empty channel fills one packet with 65480 and leaves
    // 34520 for a second, which the flush after the loop sends unless flushing is deferred.
    do {
        if (!m_pMTU && FAILED(hr = PrepareMTU(cbLeft)))
            break;
        ULONG cbTaken = 0;
        if (FAILED(hr = m_pMTU.Write(pbData, cbLeft, &cbTaken)))
            break;
        pbData += cbTaken;
        cbLeft -= cbTaken;
        // A full packet leaves at once, when the link has room for it.
        if (m_pMTU.IsFull() && (hr = FlushWhenRoom()) != S_OK)
            break;
    } while (cbLeft);
    if (hr == S_OK && !m_bDeferredFlush && m_pMTU)
        hr = FlushWhenRoom();
    // The bytes taken are in packets that were sent or are pending.
    if (pcbWritten)
        *pcbWritten = cb - cbLeft;
    return hr;
}

HRESULT CEndPoint::Commit() {
    if (!m_pMTU)
        return S_OK;
    if (m_pMTU.Header()->_pos == 0) {
        m_pMTU = {};
        return S_OK;
    }
    return FlushWhenRoom();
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
    // The close goes out without waiting for room: the server must learn of
    // it, and the pending data it carries was accepted.
    const BOOL bWasOpen = m_bOpen.exchange(FALSE);
    VX_TRACE(VxTraceLink, "ch=%u closed by its user%s", m_dwIndex,
             bWasOpen && bStarted ? ""
             : bWasOpen           ? ", never written: nothing sent"
                                  : ", already closed");
    if (bWasOpen && bStarted) {
        const bool bPendingData = m_pMTU && m_pMTU.Header()->_pos != 0;
        // A pending data packet can itself become the close and carry the last bytes. A pending
        // EP_OPEN has to keep its type, so it goes out unchanged and a bare close follows.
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
    // Leaving the table comes after the sends, which still use the index. Release comes last
    // because it may destroy the object.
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
    // A channel that is already closed keeps its result, so a later link failure does not make a
    // finished stream look cut short.
    if (m_bOpen)
        SetCloseResult(hrEnd);
}

void CEndPoint::SetCloseResult(HRESULT hrClose) {
    // The first failure is the one that tells why.
    HRESULT hrOpen = S_OK;
    m_hrClose.compare_exchange_strong(hrOpen, hrClose);
}
