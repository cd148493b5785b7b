/*
 * Opens a link, logs in over it, registers channels and hands incoming packets to the channel they
 * name. Connect waits in WaitForLogin on the caller's thread while the receive thread runs
 * ReadPacket; the two meet in m_lLoginState and m_lServerMessageCode, which are written before the
 * channels are notified. Packets with index 0 concern the link itself and go to OnLinkPacket.
 * Disconnect and the destructor stop the threads first, then close the channels, then destroy the
 * socket.
 */
#include "comm/ServerConnection.h"

#include "comm/EPServerMessage.h"
#include "comm/EndPointFactory.h"
#include "comm/LinkTrace.h"
#include "comm/VPSocket.h"
#include "comm/VPSocketFactory.h"
#include "runtime/ScopedLock.h"

#include <platform/kernel.h>

#include <utility>

namespace {

// The packet size the channels are made with: packets of 65508 bytes.
constexpr DWORD kChannelPacketSize = 65536;
constexpr HRESULT kWouldBlock = HRESULT_FROM_WSA(WSAEWOULDBLOCK);

} // namespace

CServerConnection::CServerConnection(BOOL bPersistent) : m_bPersistent(bPersistent) {}

CServerConnection::~CServerConnection() {
    // The threads call this class's overrides and use its reader, so they must have stopped before
    // anything here is torn down.
    StopThreads();
    CloseAllEndPoints(0, VP_E_LINK_ABORTED);
    DestroySocket();
    ResetReceiveState();
}

HRESULT CServerConnection::Connect(const CSocketAddress& ia, CSocketAddress* localAddr, BOOL bAuthenticate,
                                   LPCSTR lpszUserName, LPCSTR lpszUsePwd, BOOL bDisconnectFirst,
                                   HANDLE hCancelEvent, CSyncEndPoint** pEndPoint) {
    *pEndPoint = nullptr;
    VX_TRACE(VxTraceLink, "connect to %s: login=%s user=%s link=%s", AddressText(ia).GetString(),
             bAuthenticate ? "yes" : "no", bAuthenticate && lpszUserName ? lpszUserName : "-",
             IsConnected() ? (bDisconnectFirst ? "up, taken down first" : "up") : "down");
    if (bDisconnectFirst && IsConnected())
        Disconnect();

    CSyncEndPoint* pNew = nullptr;
    if (IsConnected()) {
        // The link is up: no login, the link's own stays as it is.
        const HRESULT hr = _CreateAndRegisterEndPoint(&pNew, hCancelEvent);
        if (SUCCEEDED(hr)) {
            *pEndPoint = pNew;
            return VP_S_LOGGEDIN;
        }
        ReleaseEndPoint(pNew);
        if (IsConnected())
            return hr;
        // The link ended under our feet: make a new one.
    }

    HRESULT hr = _Connect(ia, localAddr);
    if (FAILED(hr))
        return hr;
    // Create sets pNew to null first, so a channel already released above is not released a second
    // time when this fails.
    hr = _CreateAndRegisterEndPoint(&pNew, hCancelEvent);
    // The login comes after registration because its outcome reaches WaitForLogin through the
    // events of a channel in the table.
    if (SUCCEEDED(hr) && bAuthenticate) {
        hr = SendAuthReq(lpszUserName, lpszUsePwd);
        if (SUCCEEDED(hr))
            hr = WaitForLogin(pNew, hCancelEvent);
    }
    if (FAILED(hr)) {
        ReleaseEndPoint(pNew);
        // A link whose login did not succeed is of no use to the next caller,
        // whether the server ended it or the wait was cancelled.
        if (bAuthenticate)
            Disconnect();
        return hr;
    }
    *pEndPoint = pNew;
    return VP_S_LOGGEDIN;
}

HRESULT CServerConnection::WaitForLogin(CSyncEndPoint* pEndPoint, HANDLE hCancelEvent) {
    const HANDLE handles[] = {pEndPoint->GetDataEvent(), pEndPoint->GetCloseEvent(),
                              pEndPoint->GetStatusEvent(), hCancelEvent};
    // The cancel event stands last in the array, so a shorter count is enough to leave it out.
    const DWORD dwCount = hCancelEvent ? 4 : 3;
    const DWORD dwTimeout = m_dwLoginTimeout;
    const DWORD dwStart = GetTickCount();
    const DWORD dwWait = WaitForMultipleObjects(dwCount, handles, FALSE, dwTimeout);
    const DWORD dwWaited = GetTickCount() - dwStart;
    if (dwWait == WAIT_TIMEOUT) {
        VX_TRACE(VxTraceLink, "login: no reply in %u ms", dwTimeout);
        return VP_E_LOGIN_NO_REPLY;
    }
    // WAIT_FAILED is 0xFFFFFFFF, so a failed wait also lands here and is reported as cancelled.
    if (dwWait >= WAIT_OBJECT_0 + 3) {
        // An auto-reset event is reset by the wait it ends, so it is set again.
        if (dwWait == WAIT_OBJECT_0 + 3)
            SetEvent(hCancelEvent); // for the caller's other waits
        VX_TRACE(VxTraceLink, "login: %s after %u ms",
                 dwWait == WAIT_OBJECT_0 + 3 ? "cancelled" : "wait failed", dwWaited);
        return VP_E_LOGIN_CANCELLED;
    }
    // The event that ended the wait does not tell success from refusal, so the stored values
    // decide. A negative server message outranks the login state, and any state but LS_LOGGED_IN
    // is put into the VP_E_LOGIN result.
    const LONG lCode = m_lServerMessageCode;
    const LONG lState = m_lLoginState;
    const HRESULT hr = lCode < 0                ? lCode
                       : lState == LS_LOGGED_IN ? VP_S_LOGGEDIN
                                                : VX_HR(static_cast<DWORD>(VP_E_LOGIN) | lState);
    VX_TRACE(VxTraceLink, "login: 0x%08X after %u ms (state %d)", static_cast<unsigned>(hr), dwWaited,
             lState);
    return hr;
}

LONG CServerConnection::ReleaseEndPoint(CSyncEndPoint* pEndPoint) {
    if (!pEndPoint)
        return 0;
    pEndPoint->Close();
    // The count was raised when the channel was made, registered or not, so a failed registration
    // must come through here too. With two channels, the first release leaves 1 and the link
    // stays; the second reaches 0 and takes it down unless the connection is persistent.
    if (InterlockedDecrement(&m_lChannels) == 0 && !m_bPersistent)
        Disconnect();
    return 0;
}

LONG CServerConnection::Disconnect() {
    VX_TRACE(VxTraceLink, "link taken down by the client");
    // The threads use the socket and deliver to the channels, so both stay in place until the
    // threads have stopped.
    StopThreads();
    Drop(0);
    return 0;
}

void CServerConnection::Drop(LONG lCode) {
    CloseAllEndPoints(lCode, VP_E_LINK_ABORTED);
    DestroySocket();
}

HRESULT CServerConnection::_Connect(const CSocketAddress& ia, CSocketAddress* localAddr) {
    if (IsConnected())
        return S_OK;
    // The threads and socket of a link lost on the receive thread.
    StopThreads();
    DestroySocket();
    // A new link starts with no login and no server message.
    m_lLoginState = LS_LOGGED_IN;
    {
        CScopedLock lock(m_csRegistry);
        m_lServerMessageCode = 0;
        m_sServerMessage.Empty();
    }
    m_bDroppedByServer = false;
    // This touches the receive thread's own state, which is possible only because StopThreads has
    // run above.
    ResetReceiveState();

    VPSocket* pSocket = nullptr;
    HRESULT hr = VPSocketFactory::CreateSocket(0, &pSocket);
    if (FAILED(hr))
        return hr;
    const DWORD dwStart = GetTickCount();
    hr = pSocket->CreateConnectedWithInterfaceEnum(ia, localAddr, nullptr, 0);
    VX_TRACE(VxTraceLink, "link set-up to %s from %s: 0x%08X after %u ms", AddressText(ia).GetString(),
             localAddr ? AddressText(*localAddr).GetString() : "-", static_cast<unsigned>(hr),
             GetTickCount() - dwStart);
    // Until StartThreads is given the socket, this function must destroy it itself; afterwards
    // DestroySocket does, even when the start fails.
    if (FAILED(hr)) {
        VPSocketFactory::DestroySocket(pSocket);
        return hr;
    }
    const HRESULT hrStart = StartThreads(pSocket);
    if (FAILED(hrStart)) {
        DestroySocket();
        return hrStart;
    }
    return hr;
}

// When a step after Create fails, the channel stays in *ppEndPoint and is already counted, so the
// caller must pass it to ReleaseEndPoint.
HRESULT CServerConnection::_CreateAndRegisterEndPoint(CSyncEndPoint** ppEndPoint, HANDLE hStopEvent) {
    HRESULT hr = CEndPointFactory::Instance().Create(ppEndPoint, kChannelPacketSize, this, EPK_SYNC);
    if (FAILED(hr))
        return hr;
    InterlockedIncrement(&m_lChannels);
    // The callers' cancel event is their stop event: it also ends a write
    // that waits for room on the link.
    hr = (*ppEndPoint)->SetStopEvent(hStopEvent);
    return SUCCEEDED(hr) ? (*ppEndPoint)->Register() : hr;
}

HRESULT CServerConnection::SendAuthReq(LPCSTR lpszUserName, LPCSTR lpszUsePwd) {
    // Replaces the LS_LOGGED_IN set by _Connect. It has to come before the request is queued, or
    // it could overwrite the state of a quick reply.
    m_lLoginState = LS_PENDING;
    // The user name only: never the password.
    VX_TRACE(VxTraceLink, "login request: user=%s", lpszUserName ? lpszUserName : "");
    CAdvBuf request = BuildAuthRequest(lpszUserName, lpszUsePwd);
    if (!request)
        return E_FAIL;
    // Queued ahead of any channel packet; none leaves until the reply.
    return SUCCEEDED(SendLinkPacket(std::move(request))) ? S_OK : E_FAIL;
}

// Bytes read ahead and a half-received packet belong to the old link and would break the framing
// of a new one. The receiver's reference is the one AcquireReceiver took.
void CServerConnection::ResetReceiveState() {
    m_Reader.Reset();
    m_ReadAhead.Reset();
    if (m_pReceiver) {
        m_pReceiver->Release();
        m_pReceiver = nullptr;
    }
}

HRESULT CServerConnection::ReceiveWanted() {
    // Progress is kept in the reader, so after S_FALSE the next call goes on where this one
    // stopped. A packet of 28 bytes wants nothing after its header and gives S_OK at once.
    while (m_Reader.Wanted() > 0) {
        DWORD cb = 0;
        const HRESULT hr = m_ReadAhead.Receive(*m_pSocket, m_Reader.Room(), m_Reader.Wanted(), &cb);
        if (hr == kWouldBlock)
            return S_FALSE;
        if (FAILED(hr))
            return hr;
        if (cb == 0)
            return S_FALSE; // the server closed the link; FD_CLOSE ends it
        m_Reader.Received(cb);
    }
    return S_OK;
}

HRESULT CServerConnection::ReadPacket() {
    // When the body arrives over several calls, later calls skip this block, so the header is
    // traced and the receiver acquired once per packet.
    if (!m_Reader.InPacket()) {
        HRESULT hr = ReceiveWanted();
        if (hr != S_OK)
            return hr;
        const EPBuf& header = m_Reader.Header();
        TracePacketHeader("in", header);
        hr = m_Reader.StartPacket();
        if (FAILED(hr)) {
            VX_TRACE(VxTraceLink, "ch=%u: packet refused: 0x%08X", header._index, static_cast<unsigned>(hr));
            return hr;
        }
        // Looked up as soon as the header is in: the packet stays with the channel that held the
        // index then, even if that channel leaves the table before the body is complete.
        if (header._index != 0)
            m_pReceiver = AcquireReceiver(header._index, header._type);
    }
    const HRESULT hr = ReceiveWanted();
    if (hr != S_OK)
        return hr;

    // Read before TakePacket, which clears the reader's header.
    const DWORD cbSize = m_Reader.Header()._size;
    CAdvBuf packet = m_Reader.TakePacket();
    // The reference moves to the local pointer, so m_pReceiver is null for the next packet and
    // ResetReceiveState cannot release it again.
    CEndPoint* pReceiver = std::exchange(m_pReceiver, nullptr);
    const DWORD dwIndex = packet.Header()->_index;
    const DWORD dwType = packet.Header()->_type;
    if (dwIndex == 0)
        return OnLinkPacket(std::move(packet), cbSize);
    // A packet for a channel that is gone (or whose index waits for its late
    // packets to pass) is read and dropped.
    if (!pReceiver) {
        VX_TRACE(VxTraceLink, "ch=%u: no such channel, packet dropped", dwIndex);
        return S_OK;
    }
    // A close packet can carry a body, so its data is delivered before OnClose; a size of 28 means
    // there is none.
    if (cbSize > EP_HEADER_SIZE)
        pReceiver->OnData(std::move(packet), cbSize);
    if (dwType == EP_CLOSE) {
        VX_TRACE(VxTraceLink, "ch=%u closed by the server", dwIndex);
        pReceiver->OnClose();
    }
    pReceiver->Release();
    return S_OK;
}

// S_OK keeps the link going, also for malformed or unknown packets, which are dropped; a failure
// ends it.
HRESULT CServerConnection::OnLinkPacket(CAdvBuf packet, DWORD cbSize) {
    switch (packet.Header()->_type) {
    case EP_AUTH_REPLY: {
        const auto status = ParseAuthReply(packet, cbSize);
        if (!status) {
            VX_TRACE(VxTraceLink, "login reply without a status: dropped");
            return S_OK;
        }
        const enLoginState state = LoginStateFromStatus(*status);
        VX_TRACE(VxTraceLink, "login reply: status=%u state=%d", *status, state);
        // Stored before NotifyEndPoints, because WaitForLogin reads it as soon as the status
        // notice wakes it.
        m_lLoginState = state;
        if (state != LS_LOGGED_IN)
            return VX_HR(static_cast<DWORD>(VP_E_LOGIN) | state); // the refusal ends the link
        NotifyEndPoints(1);
        // Channel packets were held back until this reply; the sender may now let them go.
        WakeSender();
        return S_OK;
    }
    case EP_SERVER_MSG: {
        auto message = ParseServerMessage(packet, cbSize);
        if (!message) {
            VX_TRACE(VxTraceLink, "server message without code and length: dropped");
            return S_OK;
        }
        VX_TRACE(VxTraceLink, "server message: code=0x%08X text=\"%s\"",
                 static_cast<unsigned>(message->lCode), message->sText.GetString());
        SetServerMessage(message->lCode, message->sText);
        return E_FAIL;
    }
    default:
        return S_OK;
    }
}

CString CServerConnection::GetServerMessageText() {
    CScopedLock lock(m_csRegistry);
    return m_sServerMessage;
}

// A negative code becomes the channels' end result. Code 5 gives them VP_E_LINK_CLOSED with status
// notice 5, and code 0 a close notice instead of a status notice.
void CServerConnection::SetServerMessage(LONG lCode, const CString& sText) {
    // CloseAllEndPoints takes the same lock again on this thread, so the lock has to be recursive.
    CScopedLock lock(m_csRegistry);
    m_sServerMessage = sText;
    m_lServerMessageCode = lCode;
    m_bDroppedByServer = true;
    // The message ends the link: every channel learns it together with the
    // notice, so a user woken by the notice already sees why.
    CloseAllEndPoints(lCode, lCode < 0 ? lCode : VP_E_LINK_CLOSED);
}

void CServerConnection::OnLinkLost(HRESULT hr) {
    // After a server message the channels have already left the table with its reason, so there is
    // nobody left to tell.
    if (!m_bDroppedByServer)
        CloseAllEndPoints(0, FAILED(hr) ? hr : VP_E_LINK_CLOSED);
}
