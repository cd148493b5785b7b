/*
 * Wraps a TCP socket handle in a state machine and turns Winsock errors into HRESULTs. Create,
 * Attach or the bind and connect calls supply the handle; m_nState then decides which operations
 * are allowed, and the tests rely on the numeric order of the states. Outgoing bytes go from Write
 * either straight to Send or through the coalescing buffer, which WriteData empties. Network
 * events arrive on one event object that lives as long as the VPSocket, while the handle may come
 * and go. Close returns the object to SS_NONE, from where it can be created or attached again.
 */
#include "comm/VPSocket.h"

#include "comm/CommErrors.h"
#include "comm/VPSocketStartup.h"
#include "runtime/WinErrorException.h"

#include <platform/kernel.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr DWORD kDefaultMTU = 1460;
// In milliseconds: an attached socket gets three minutes each for sending and receiving.
constexpr DWORD kAttachedTimeout = 180000;
constexpr DWORD kDefaultSendWait = 10000;

// Must run directly after the failed call, since a later call on this thread may replace the
// error.
HRESULT LastWsaError() {
    return HRESULT_FROM_WSA(WSAGetLastError());
}

// The calling thread's last error as an HRESULT, never a success.
HRESULT LastErrorFailure() {
    // An error of 0 would convert to S_OK and make the failure look like a success, hence E_FAIL.
    const DWORD dwError = GetLastError();
    return dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
}

// For use inside a try block that turns exceptions back into results, as Attach does; the socket's
// operations themselves do not throw.
void ThrowOnSocketError(int nResult, const char* pszContext) {
    if (nResult == SOCKET_ERROR)
        ThrowOnFailure(LastWsaError(), pszContext);
}

} // namespace

// Makes only the event object. The handle stays INVALID_SOCKET until a create or attach call
// supplies one.
VPSocket::VPSocket(int nType)
    : VPUnknownImpl(IID_ISequentialStream), m_hSocket(INVALID_SOCKET), m_hNetworkEvent(WSACreateEvent()),
      m_nState(SS_NONE), m_nType(nType), m_bNonBlocking(FALSE), m_bCoalescing(FALSE), m_dwCoalesceCapacity(0),
      m_dwCoalesceFill(0), m_dwMTU(kDefaultMTU), m_lEventMask(0), m_dwSendWait(kDefaultSendWait) {}

VPSocket::~VPSocket() {
    if (m_hNetworkEvent != WSA_INVALID_EVENT)
        WSACloseEvent(m_hNetworkEvent);
    Close();
}

STDMETHODIMP VPSocket::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    DWORD dwCount = cb;
    const HRESULT hr = Recv(pv, &dwCount, 0);
    // A null pcbRead is allowed; the caller then cannot tell a closed peer from received data.
    if (SUCCEEDED(hr) && pcbRead)
        *pcbRead = dwCount;
    return hr;
}

// Without coalescing the bytes go out before the call returns. With it, success may only mean that
// they were buffered, and a send error can surface in a later Write or in Commit. Example with an
// MTU of 1460: a first write of 1000 bytes is only stored. A second of 600 does not fit, so 460 of
// them fill the buffer, 1460 bytes are sent, and the last 140 start a new buffer.
STDMETHODIMP VPSocket::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (!pv || cb == 0)
        return S_OK;
    if (!m_bCoalescing) {
        DWORD dwCount = cb;
        const HRESULT hr = Send(pv, &dwCount, 0);
        if (FAILED(hr))
            return hr;
        if (pcbWritten)
            *pcbWritten = dwCount;
        return S_OK;
    }

    const BYTE* pBytes = static_cast<const BYTE*>(pv);
    DWORD dwRemaining = cb;
    if (m_pCoalesceBuffer) {
        // Strictly less, so a kept buffer always has room left. A write that fills it exactly
        // takes the path below and is sent at once, with nothing remaining.
        if (m_dwCoalesceFill + cb < m_dwCoalesceCapacity) {
            std::memcpy(m_pCoalesceBuffer.get() + m_dwCoalesceFill, pBytes, cb);
            m_dwCoalesceFill += cb;
            if (pcbWritten)
                *pcbWritten = cb;
            return S_OK;
        }
        const DWORD dwRoom = m_dwCoalesceCapacity - m_dwCoalesceFill;
        std::memcpy(m_pCoalesceBuffer.get() + m_dwCoalesceFill, pBytes, dwRoom);
        m_dwCoalesceFill = m_dwCoalesceCapacity;
        pBytes += dwRoom;
        dwRemaining -= dwRoom;
        // The send's own failure: the thread's last error may say nothing.
        const HRESULT hr = WriteData();
        if (FAILED(hr))
            return hr;
    }
    if (dwRemaining > 0) {
        // A remainder larger than the MTU gets a buffer of its own size and is sent whole below:
        // 3000 bytes give a capacity of 3000, not three pieces.
        const DWORD dwCapacity = std::max(m_dwMTU, dwRemaining);
        m_pCoalesceBuffer.reset(new (std::nothrow) BYTE[dwCapacity]);
        if (!m_pCoalesceBuffer)
            return E_OUTOFMEMORY;
        m_dwCoalesceCapacity = dwCapacity;
        std::memcpy(m_pCoalesceBuffer.get(), pBytes, dwRemaining);
        m_dwCoalesceFill = dwRemaining;
        // Only a remainder shorter than the MTU stays behind for the next Write or Commit.
        if (dwRemaining >= m_dwMTU) {
            const HRESULT hr = WriteData();
            if (FAILED(hr))
                return hr;
        }
    }
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT VPSocket::WriteData() {
    if (!m_pCoalesceBuffer)
        return S_OK;
    DWORD dwCount = m_dwCoalesceFill;
    const HRESULT hr = Send(m_pCoalesceBuffer.get(), &dwCount, 0);
    // The buffer goes even after a failed or partial send, so the same bytes are never sent twice;
    // the unsent ones are lost. Write takes a null buffer as the sign to allocate a new one.
    m_pCoalesceBuffer.reset();
    m_dwCoalesceCapacity = 0;
    m_dwCoalesceFill = 0;
    return hr;
}

HRESULT VPSocket::Create() {
    // Refuses to replace a handle that is already held; Close or Detach must come first.
    if (m_nState >= SS_CREATED)
        return VP_E_WRONGSTATE;
    return TakeNewHandle(CreateSocket(IPPROTO_TCP, 0));
}

HRESULT VPSocket::CreateOverlapped(DWORD dwFlags) {
    if (m_nState >= SS_CREATED)
        return VP_E_WRONGSTATE;
    return TakeNewHandle(WSASocketA(AF_INET, SOCK_STREAM, 0, nullptr, 0, dwFlags));
}

HRESULT VPSocket::TakeNewHandle(SOCKET hSocket) {
    if (hSocket == INVALID_SOCKET)
        return LastWsaError();
    m_hSocket = hSocket;
    m_nState = SS_CREATED;
    return S_OK;
}

// Reads from the handle itself whether it is connected or listening, and sets state and addresses
// to match. INVALID_SOCKET and an already open object are refused before anything changes.
HRESULT VPSocket::Attach(SOCKET hSocket) {
    if (hSocket == INVALID_SOCKET)
        return E_INVALIDARG;
    if (IsOpen())
        return VP_E_WRONGSTATE;
    // From here on the object holds the handle, even if a later check fails; Close or the
    // destructor then closes it.
    m_hSocket = hSocket;
    try {
        WSAPROTOCOL_INFOA info;
        int nLength = sizeof info;
        ThrowOnSocketError(
            getsockopt(hSocket, SOL_SOCKET, SO_PROTOCOL_INFO, reinterpret_cast<char*>(&info), &nLength),
            "getsockopt(SO_PROTOCOL_INFO)");
        if (info.iProtocol != IPPROTO_TCP)
            return E_INVALIDARG;

        // A listening socket has no peer, so getpeername would fail on it; the addresses are read
        // only for a connected one.
        BOOL bListening = FALSE;
        nLength = sizeof bListening;
        ThrowOnSocketError(
            getsockopt(hSocket, SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&bListening), &nLength),
            "getsockopt(SO_ACCEPTCONN)");
        if (!bListening) {
            sockaddr_in addr;
            int nAddrLength = sizeof addr;
            ThrowOnSocketError(getsockname(hSocket, reinterpret_cast<sockaddr*>(&addr), &nAddrLength),
                               "getsockname");
            m_AddrLocal.SetAddr(addr);
            nAddrLength = sizeof addr;
            ThrowOnSocketError(getpeername(hSocket, reinterpret_cast<sockaddr*>(&addr), &nAddrLength),
                               "getpeername");
            m_AddrRemote.SetAddr(addr);
            m_nState = SS_CONNECTED;
        } else {
            // A listening handle is recorded as merely bound, so Listen must still be called
            // before Accept will work.
            m_nState = SS_BOUND;
        }
        ThrowOnFailure(SetSendTimeout(kAttachedTimeout), "SetSendTimeout");
        ThrowOnFailure(SetReceiveTimeout(kAttachedTimeout), "SetReceiveTimeout");
    } catch (...) {
        return HResultFromCurrentException();
    }
    return S_OK;
}

HRESULT VPSocket::Detach(SOCKET* phSocket) {
    if (!phSocket)
        return E_INVALIDARG;
    *phSocket = m_hSocket;
    // The caller now owns the handle; with INVALID_SOCKET here, neither Close nor the destructor
    // can close it.
    m_hSocket = INVALID_SOCKET;
    m_nState = SS_NONE;
    return S_OK;
}

HRESULT VPSocket::Connect(const CSocketAddress& addrRemote, const void* pConnectData, DWORD dwDataLength) {
    // Open means any state above SS_CREATED, so a socket that is already bound is refused as well.
    // To connect from a chosen local address, call ConnectFrom, which does its own Bind.
    if (IsOpen())
        return VP_E_WRONGSTATE;
    if (!IsCreated()) {
        const HRESULT hr = Create();
        if (FAILED(hr))
            return hr;
    }
    return ConnectFrom(CSocketAddress(), addrRemote, pConnectData, dwDataLength);
}

HRESULT VPSocket::ConnectTo(const char* pszHost, USHORT nPort, const void* pConnectData, DWORD dwDataLength) {
    CSocketAddress addrRemote;
    const HRESULT hr = addrRemote.SetAddr(pszHost, nPort, TRUE);
    if (FAILED(hr))
        return hr;
    return Connect(addrRemote, pConnectData, dwDataLength);
}

// Binds, then connects. VP_S_PENDING means that a non-blocking connect is still under way. After
// any other connect error the state stays SS_BOUND, so Connect refuses a second try until the
// socket is closed.
HRESULT VPSocket::ConnectFrom(const CSocketAddress& addrLocal, const CSocketAddress& addrRemote,
                              const void* pConnectData, DWORD dwDataLength) {
    const HRESULT hrBind = Bind(addrLocal);
    if (FAILED(hrBind))
        return hrBind;
    // The data is copied into a member because WSABUF needs writable memory; the copy also
    // outlasts this call while a connect is pending. Close clears it.
    m_ConnectData.clear();
    if (pConnectData && dwDataLength)
        m_ConnectData.assign(static_cast<const BYTE*>(pConnectData),
                             static_cast<const BYTE*>(pConnectData) + dwDataLength);
    WSABUF callerData{static_cast<ULONG>(m_ConnectData.size()),
                      reinterpret_cast<char*>(m_ConnectData.data())};
    // Without connect data the buffer argument is null instead of a zero-length buffer.
    if (WSAConnect(m_hSocket, addrRemote.GetSockAddr(), addrRemote.GetLength(),
                   m_ConnectData.empty() ? nullptr : &callerData, nullptr, nullptr,
                   nullptr) == SOCKET_ERROR) {
        const int nError = WSAGetLastError();
        if (nError == WSAEWOULDBLOCK) {
            m_nState = SS_CONNECTPENDING;
            return VP_S_PENDING;
        }
        return HRESULT_FROM_WSA(nError);
    }
    m_nState = SS_CONNECTED;
    return hrBind;
}

// The accepted handle goes to pSocket, which must not be open yet; this socket keeps listening.
HRESULT VPSocket::Accept(VPSocket* pSocket, LPCONDITIONPROC lpfnCondition, DWORD_PTR dwCallbackData) {
    // SS_ACCEPTPENDING is allowed too, so that a caller can try again after finding nobody
    // waiting.
    if ((m_nState != SS_LISTENING && m_nState != SS_ACCEPTPENDING) || !pSocket || pSocket->IsOpen())
        return VP_E_WRONGSTATE;
    sockaddr_in addr;
    int nLength = sizeof addr;
    const SOCKET hAccepted =
        WSAAccept(m_hSocket, reinterpret_cast<sockaddr*>(&addr), &nLength, lpfnCondition, dwCallbackData);
    if (hAccepted == INVALID_SOCKET) {
        const int nError = WSAGetLastError();
        if (nError == WSAEWOULDBLOCK || nError == 0) {
            m_nState = SS_ACCEPTPENDING;
            return HRESULT_FROM_WSA(WSAEWOULDBLOCK);
        }
        return HRESULT_FROM_WSA(nError);
    }
    // Attach reads both addresses from the handle and sets the time-outs, so the address filled in
    // above is not needed.
    return pSocket->Attach(hAccepted);
}

HRESULT VPSocket::Listen(int nBacklog) {
    // The order of the states matters here: SS_CONNECTED is 3 and SS_BOUND is 4, so a connected
    // socket is refused together with an unbound one.
    if (m_nState < SS_BOUND)
        return VP_E_WRONGSTATE;
    if (listen(m_hSocket, nBacklog) == SOCKET_ERROR)
        return LastWsaError();
    m_nState = SS_LISTENING;
    return S_OK;
}

// Creates the socket if there is none yet. The local address and state change only after bind
// succeeds.
HRESULT VPSocket::Bind(const CSocketAddress& addrLocal) {
    HRESULT hr = S_OK;
    if (!IsCreated()) {
        hr = Create();
        if (FAILED(hr))
            return hr;
    }
    if (m_nState == SS_CONNECTED)
        return VP_E_WRONGSTATE;
    if (bind(m_hSocket, addrLocal.GetSockAddr(), addrLocal.GetLength()) == SOCKET_ERROR)
        return LastWsaError();
    m_AddrLocal = addrLocal;
    m_nState = SS_BOUND;
    return hr;
}

HRESULT VPSocket::Bind(const sockaddr_in& addrLocal) {
    return Bind(CSocketAddress(addrLocal));
}

HRESULT VPSocket::BindOverlapped(const CSocketAddress& addrLocal) {
    if (!IsCreated()) {
        // Must come before Bind, which would otherwise create a socket through Create, without the
        // caller's choice of the overlapped flag.
        const HRESULT hr = CreateOverlapped(WSA_FLAG_OVERLAPPED);
        if (FAILED(hr))
            return hr;
    }
    return Bind(addrLocal);
}

// *pdwCount is the buffer's size on entry and the bytes received on success; a failure leaves it
// unchanged.
HRESULT VPSocket::Recv(void* pBuffer, DWORD* pdwCount, int nFlags) {
    const int nReceived = recv(m_hSocket, static_cast<char*>(pBuffer), static_cast<int>(*pdwCount), nFlags);
    if (nReceived == SOCKET_ERROR)
        return LastWsaError();
    *pdwCount = static_cast<DWORD>(nReceived);
    return S_OK;
}

// Loops because a non-blocking socket may take only part of the bytes. Each pass continues after
// those already sent, and on failure *pdwCount still tells how many went out.
HRESULT VPSocket::Send(const void* pBuffer, DWORD* pdwCount, int nFlags) {
    const char* pBytes = static_cast<const char*>(pBuffer);
    const DWORD dwTotal = *pdwCount;
    DWORD dwSent = 0;
    HRESULT hr = S_OK;
    int nTimeouts = 0;
    while (dwSent < dwTotal) {
        const int nSent = send(m_hSocket, pBytes + dwSent, static_cast<int>(dwTotal - dwSent), nFlags);
        if (nSent != SOCKET_ERROR) {
            dwSent += static_cast<DWORD>(nSent);
            hr = S_OK;
            continue;
        }
        const int nError = WSAGetLastError();
        if (nError != WSAEWOULDBLOCK) {
            hr = HRESULT_FROM_WSA(nError);
            break;
        }
        hr = WaitWritable(m_dwSendWait);
        // The count covers the whole call and is not reset by progress, so the second time-out
        // ends it. With the default wait, a peer that takes nothing makes Send fail after about 2
        // x 10000 ms.
        if (hr == VP_E_TIMEOUT && ++nTimeouts == 1)
            continue;
        // A result of 1, for a closed or broken connection, is no failure code: the loop goes
        // round again and send reports the actual error.
        if (FAILED(hr))
            break;
    }
    *pdwCount = dwSent;
    return hr;
}

HRESULT VPSocket::SendNow(const void* pBuffer, DWORD* pdwCount) {
    // A blocking socket could wait inside send, which this method promises not to do.
    if (!m_bNonBlocking) {
        *pdwCount = 0;
        return E_UNEXPECTED;
    }
    const int nSent = send(m_hSocket, static_cast<const char*>(pBuffer), static_cast<int>(*pdwCount), 0);
    if (nSent != SOCKET_ERROR) {
        *pdwCount = static_cast<DWORD>(nSent);
        return S_OK;
    }
    *pdwCount = 0;
    const int nError = WSAGetLastError();
    // No room is a success with a count of 0, so the caller can keep the bytes and try later.
    return nError == WSAEWOULDBLOCK ? S_OK : HRESULT_FROM_WSA(nError);
}

HRESULT VPSocket::WaitWritable(DWORD dwMilliseconds) {
    // On a blocking socket, send does the waiting itself.
    if (!m_bNonBlocking)
        return S_OK;
    // A readiness wait, not an event selection: the socket's network events
    // belong to whoever waits for them.
    WSAPOLLFD entry{m_hSocket, POLLOUT, 0};
    // A negative time-out makes WSAPoll wait without limit.
    const int nReady = WSAPoll(&entry, 1, dwMilliseconds == INFINITE ? -1 : static_cast<INT>(dwMilliseconds));
    if (nReady == SOCKET_ERROR)
        return LastWsaError();
    if (nReady == 0)
        return VP_E_TIMEOUT;
    return (entry.revents & (POLLHUP | POLLERR)) ? 1 : S_OK;
}

// A blocking socket is only shut down and keeps its handle. A non-blocking one is closed before a
// wait result is returned: S_OK if the peer closed in time, VP_S_SHUTDOWNTIMEOUT if it did not.
HRESULT VPSocket::Shutdown(DWORD dwMilliseconds, int nHow) {
    if (m_hSocket == INVALID_SOCKET)
        return S_OK;
    if (!m_bNonBlocking) {
        // The owner closes or destroys the socket later.
        if (shutdown(m_hSocket, nHow) == SOCKET_ERROR)
            Close();
        return S_OK;
    }
    // With no time to wait, or with the peer already gone or unread data waiting, the socket is
    // closed without a wait for FD_CLOSE.
    if (dwMilliseconds == 0 || IsPeerClosedOrReadable()) {
        Close();
        return S_OK;
    }
    const HANDLE hClosed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!hClosed)
        return LastErrorFailure();
    // A socket has one event selection at a time, so this one replaces any made by EventSelect;
    // m_hNetworkEvent is no longer signalled for this handle.
    if (WSAEventSelect(m_hSocket, hClosed, FD_CLOSE) == SOCKET_ERROR ||
        shutdown(m_hSocket, nHow) == SOCKET_ERROR) {
        // Taken before CloseHandle, which could change the thread's error.
        const HRESULT hr = LastWsaError();
        CloseHandle(hClosed);
        return hr;
    }
    const DWORD dwWait = WaitForSingleObject(hClosed, dwMilliseconds);
    // The socket goes first, because the event is still selected on it.
    Close();
    CloseHandle(hClosed);
    if (dwWait == WAIT_OBJECT_0)
        return S_OK;
    return dwWait == WAIT_TIMEOUT ? VP_S_SHUTDOWNTIMEOUT : E_FAIL;
}

// May be called repeatedly: without a handle it does nothing. The network event survives, so the
// object can be used for another connection.
HRESULT VPSocket::Close() {
    if (m_hSocket == INVALID_SOCKET)
        return S_OK;
    m_nState = SS_NONE;
    closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
    m_ConnectData.clear();
    return S_OK;
}

// The caller owns the duplicate and must close it. Both handles name the same event, so a reset
// through one is seen through the other.
HRESULT VPSocket::GetEventHandle(HANDLE* phEvent) {
    if (!DuplicateHandle(GetCurrentProcess(), m_hNetworkEvent, GetCurrentProcess(), phEvent, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return LastErrorFailure();
    return S_OK;
}

// Resets only the event object; the recorded network events stay until GetNetworkEvents reads
// them.
HRESULT VPSocket::ResetNetworkEvent() {
    return WSAResetEvent(m_hNetworkEvent) ? S_OK : LastErrorFailure();
}

HRESULT VPSocket::GetNetworkEvents(LONG* plEvents) {
    WSANETWORKEVENTS events;
    // Passing the event makes Winsock reset it together with the record. It is a manual-reset
    // event, so without this the next WaitForEvents would return at once.
    if (WSAEnumNetworkEvents(m_hSocket, m_hNetworkEvent, &events) == SOCKET_ERROR)
        return LastWsaError();
    *plEvents = events.lNetworkEvents;
    return S_OK;
}

// Replaces the previous selection instead of adding to it, so lEvents must name each event wanted.
// The mask is remembered only on success.
HRESULT VPSocket::EventSelect(LONG lEvents) {
    if (m_nState < SS_CREATED)
        return VP_E_WRONGSTATE;
    if (WSAEventSelect(m_hSocket, m_hNetworkEvent, lEvents) == SOCKET_ERROR)
        return LastWsaError();
    m_lEventMask = lEvents;
    return S_OK;
}

// Needs an earlier EventSelect, since otherwise no network event signals the object. Waiting and
// reading are separate steps, so *plEvents can be 0 if another caller read the events in between.
HRESULT VPSocket::WaitForEvents(LONG* plEvents, DWORD dwMilliseconds) {
    if (!IsOpen())
        return VP_E_WRONGSTATE;
    const DWORD dwWait = WSAWaitForMultipleEvents(1, &m_hNetworkEvent, FALSE, dwMilliseconds, FALSE);
    if (dwWait == WSA_WAIT_TIMEOUT)
        return VP_E_TIMEOUT;
    if (dwWait != WSA_WAIT_EVENT_0)
        return E_FAIL;
    return GetNetworkEvents(plEvents);
}

HRESULT VPSocket::GetEventMask(LONG* plEvents) {
    *plEvents = m_lEventMask;
    return S_OK;
}

int VPSocket::GetState() {
    return m_nState;
}
// Only records the state, without asking the socket. It lets a caller finish a connect that
// ConnectFrom left in SS_CONNECTPENDING.
void VPSocket::SetConnected() {
    m_nState = SS_CONNECTED;
}
int VPSocket::GetType() {
    return m_nType;
}
// True from SS_CONNECTPENDING upwards; a socket that is merely created does not count as open.
BOOL VPSocket::IsOpen() {
    return m_nState > SS_CREATED;
}
BOOL VPSocket::IsCreated() {
    return m_nState >= SS_CREATED;
}
BOOL VPSocket::IsConnected() {
    return m_nState == SS_CONNECTED;
}
// Covers bound, listening and accept-pending. A connected socket gives FALSE although it has a
// local address, because SS_CONNECTED is the lower value.
BOOL VPSocket::IsBound() {
    return m_nState > SS_CONNECTED;
}
BOOL VPSocket::IsListening() {
    return m_nState == SS_LISTENING;
}
BOOL VPSocket::IsAcceptPending() {
    return m_nState == SS_ACCEPTPENDING;
}
BOOL VPSocket::IsClosing() {
    return m_nState == SS_CLOSING;
}

BOOL VPSocket::IsPeerClosedOrReadable() {
    char cByte;
    // Peeking leaves the byte for the next Recv. A graceful close returns 0 bytes, which is no
    // error either and so also gives TRUE. On a blocking socket this call could wait; Shutdown
    // asks only for non-blocking ones.
    if (recv(m_hSocket, &cByte, 1, MSG_PEEK) != SOCKET_ERROR)
        return TRUE;
    switch (WSAGetLastError()) {
    case WSAEINVAL:
    case WSAENETRESET:
    case WSAECONNABORTED:
    case WSAECONNRESET:
        return TRUE;
    // Includes WSAEWOULDBLOCK: the connection stands and nothing has arrived.
    default:
        return FALSE;
    }
}

CSocketAddress& VPSocket::RemoteAddress() {
    return m_AddrRemote;
}
CSocketAddress& VPSocket::LocalAddress() {
    return m_AddrLocal;
}

// Copies the stored address; the socket itself is not asked.
HRESULT VPSocket::GetRemoteAddress(CSocketAddress& addr) {
    addr = m_AddrRemote;
    return S_OK;
}

HRESULT VPSocket::GetLocalAddress(CSocketAddress& addr) {
    addr = m_AddrLocal;
    return S_OK;
}

// Changes only the stored address and has no effect on a connection.
HRESULT VPSocket::SetRemoteAddress(const CSocketAddress& addr) {
    m_AddrRemote = addr;
    return S_OK;
}

HRESULT VPSocket::SetRemoteAddress(const sockaddr_in& addr) {
    return m_AddrRemote.SetAddr(addr);
}

HRESULT VPSocket::SetLocalAddress(const CSocketAddress& addr) {
    m_AddrLocal = addr;
    return S_OK;
}

HRESULT VPSocket::SetLocalAddress(const sockaddr_in& addr) {
    return m_AddrLocal.SetAddr(addr);
}

HRESULT VPSocket::SetCoalescing(BOOL bCoalescing) {
    // Bytes still buffered would otherwise never leave: Commit sends only
    // while coalescing is on.
    const HRESULT hr = !bCoalescing && m_bCoalescing ? WriteData() : S_OK;
    // The mode changes even if sending the buffered bytes failed; the result reports that failure.
    m_bCoalescing = bCoalescing != 0;
    return hr;
}

// Windows takes this option as a DWORD in milliseconds. It limits blocking sends; on a
// non-blocking socket the waits in Send follow m_dwSendWait instead.
HRESULT VPSocket::SetSendTimeout(DWORD dwMilliseconds) {
    return SetSockOpt(SO_SNDTIMEO, &dwMilliseconds, sizeof dwMilliseconds);
}

HRESULT VPSocket::SetReceiveTimeout(DWORD dwMilliseconds) {
    return SetSockOpt(SO_RCVTIMEO, &dwMilliseconds, sizeof dwMilliseconds);
}

HRESULT VPSocket::SetSockOpt(int nOption, const void* pValue, int nLength, int nLevel) {
    if (setsockopt(m_hSocket, nLevel, nOption, static_cast<const char*>(pValue), nLength) == SOCKET_ERROR)
        return LastWsaError();
    return S_OK;
}

HRESULT VPSocket::GetSockOpt(int nOption, void* pValue, int* pnLength, int nLevel) {
    if (getsockopt(m_hSocket, nLevel, nOption, static_cast<char*>(pValue), pnLength) == SOCKET_ERROR)
        return LastWsaError();
    return S_OK;
}

HRESULT VPSocket::IoControl(DWORD dwControlCode, void* pInBuffer, DWORD cbInBuffer, void* pOutBuffer,
                            DWORD cbOutBuffer, DWORD* pcbReturned) {
    if (WSAIoctl(m_hSocket, dwControlCode, pInBuffer, cbInBuffer, pOutBuffer, cbOutBuffer, pcbReturned,
                 nullptr, nullptr) == SOCKET_ERROR)
        return LastWsaError();
    return S_OK;
}

HRESULT VPSocket::SetBuffersSize(int nReceiveSize, int nSendSize) {
    if (m_hSocket == INVALID_SOCKET)
        return VP_E_WRONGSTATE;
    HRESULT hr = SetSockOpt(SO_RCVBUF, &nReceiveSize, sizeof nReceiveSize);
    // The send size is not tried if the receive size was refused; a failure of the second leaves
    // the first in force.
    if (SUCCEEDED(hr))
        hr = SetSockOpt(SO_SNDBUF, &nSendSize, sizeof nSendSize);
    return hr;
}

HRESULT VPSocket::SetBuffersSize(int nSize) {
    return SetBuffersSize(nSize, nSize);
}

HRESULT VPSocket::SetLinger(int nSeconds) {
    if (m_hSocket == INVALID_SOCKET)
        return VP_E_WRONGSTATE;
    // The 1 switches lingering on. With 0 seconds closesocket then drops unsent data and resets
    // the connection; a larger value lets a blocking socket's close wait that long for the data to
    // leave.
    const linger value{1, static_cast<USHORT>(nSeconds)};
    return SetSockOpt(SO_LINGER, &value, sizeof value);
}

HRESULT VPSocket::SetNonBlocking(BOOL bNonBlocking) {
    ULONG ulArgument = bNonBlocking ? 1 : 0;
    if (ioctlsocket(m_hSocket, FIONBIO, &ulArgument) == SOCKET_ERROR) {
        if (WSAGetLastError() != WSAEINVAL)
            return LastWsaError();
        // A socket with an event selection cannot be made blocking.
        WSAEventSelect(m_hSocket, nullptr, 0);
        if (ioctlsocket(m_hSocket, FIONBIO, &ulArgument) == SOCKET_ERROR)
            return LastWsaError();
    }
    // Updated only after Winsock agreed, because Send, SendNow and Shutdown choose their path by
    // this flag. If the event selection had to be removed above, EventSelect must be called again
    // to get events.
    m_bNonBlocking = bNonBlocking;
    return S_OK;
}

// Reads until the peer closes or Recv fails, which on a non-blocking socket includes having
// nothing left to read. A blocking socket waits for more input until its receive time-out. Either
// end counts as success.
HRESULT VPSocket::DiscardInput() {
    char buffer[1024];
    DWORD dwCount;
    do
        dwCount = sizeof buffer;
    while (SUCCEEDED(Recv(buffer, &dwCount, 0)) && dwCount > 0);
    return S_OK;
}

// Sends a remainder shorter than the MTU, which Write holds back. Neither Close nor the destructor
// does this, so a caller must commit before closing.
HRESULT VPSocket::Commit() {
    if (m_bCoalescing && m_pCoalesceBuffer && m_dwCoalesceFill > 0)
        return WriteData();
    return S_OK;
}
