/*
 * Fetches one browser request straight from its web server and passes the response back. Main
 * prepares the browser's socket and a wait list of two events, then Relay sleeps on that list and
 * hands each event to a client or a server step. Client bytes gather in m_Request until the head
 * is whole; only then does ServerConnect open the second socket and add its event as the third
 * entry. On success and failure alike, Main closes the sockets and leaves the manager's list as
 * its last act.
 */
#include "client/proxy/VP_HTTPDirectConnection.h"

#include "client/proxy/ClientSocketClose.h"
#include "client/proxy/ConnectionFactories.h"
#include "client/proxy/StatusNotice.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "comm/VPHTTPErrorReporter.h"
#include "comm/VPSocketFactory.h"
#include "runtime/WinErrorException.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

// How long a browser that has its answer is read out before its socket
// closes (ClientSocketClose.h).
constexpr DWORD kLingerWait = 10000;

// The server's slot comes last because its event exists only once the origin is connected; until
// then the wait covers the first two entries. When several events are set, WaitForMultipleObjects
// reports the lowest index, so browser input and a stop go ahead of server data.
enum : DWORD { kClientSlot = 0, kStopSlot = 1, kServerSlot = 2 };

// Faults in the request itself have their own text; any other failure, such as one from
// ServerConnect, is told as a connection problem.
const char* ErrorMessage(HRESULT hr) {
    switch (hr) {
    case VP_E_DIRECT_HTTPS:
        return "Secure (https) pages cannot be fetched through the Torlesk Client in Direct Mode.\r\n";
    case VP_E_DIRECT_BAD_REQUEST:
        return "The browser sent a request that is not a proxy request for an http address.\r\n";
    case VP_E_DIRECT_HEAD_TOO_LONG:
        return "The browser's request header is too long.\r\n";
    case VP_E_DIRECT_BODY_CODING:
        return "The browser sent a request body in a transfer coding; Direct Mode needs its length.\r\n";
    default:
        return "Can't connect to the web server. Check the address and your internet connection.\r\n";
    }
}

// The results are not looked at: a size the system refuses does not end the connection.
void SetBufferSizes(VPSocket* pSocket, int nSend, int nReceive) {
    pSocket->SetSockOpt(SO_SNDBUF, &nSend, sizeof nSend);
    pSocket->SetSockOpt(SO_RCVBUF, &nReceive, sizeof nReceive);
}

} // namespace

// Gives null both when memory runs out (nothrow) and when a constructor throws (the catch), so no
// exception reaches the caller.
VP_Connection* CreateHTTPDirectConnection(VP_ConnectionManager* pMgr) {
    try {
        return new (std::nothrow) VP_HTTPDirectConnection(pMgr);
    } catch (...) {
        return nullptr;
    }
}

VP_HTTPDirectConnection::VP_HTTPDirectConnection(VP_ConnectionManager* pMgr) : VP_Connection(pMgr) {}

VP_HTTPDirectConnection::~VP_HTTPDirectConnection() {
    VPSocketFactory::DestroySocket(m_pServerSocket);
    if (m_hClientEvent)
        CloseHandle(m_hClientEvent);
    if (m_hServerEvent)
        CloseHandle(m_hServerEvent);
}

// S_FALSE is a success code: a notice that could not be posted is no failure to callers that test
// with FAILED.
HRESULT VP_HTTPDirectConnection::PostStatus(int nKind, LPARAM lParam) {
    return PostStatusNotice(nKind, 0, lParam) ? S_OK : S_FALSE;
}

void VP_HTTPDirectConnection::NotifyStarted() {
    PostStatus(VP_STATUS_STARTED, 0);
}

void VP_HTTPDirectConnection::NotifyEnded() {
    PostStatus(VP_STATUS_ENDED, 0);
}

HRESULT VP_HTTPDirectConnection::Main() {
    HRESULT hr = S_OK;
    try {
        SetBufferSizes(m_pClientSocket, m_pMgr->m_nClientSndBuf, m_pMgr->m_nClientRcvBuf);
        // The buffer takes the larger of the two receive sizes: with 8192 for the client and 16384
        // for the server it holds 16384 bytes.
        m_RelayBuffer.Allocate(
            static_cast<size_t>(std::max(m_pMgr->m_nClientRcvBuf.load(), m_pMgr->m_nServerRcvBuf.load())));
        ThrowOnFailure(m_pClientSocket->SetNonBlocking(TRUE), "m_pClientSocket->SetNonBlocking(1)");
        ThrowOnFailure(m_pClientSocket->SetCoalescing(TRUE), "m_pClientSocket->SetCoalescing(1)");
        ThrowOnFailure(m_pClientSocket->EventSelect(FD_READ | FD_CLOSE), "m_pClientSocket->EventSelect");
        ThrowOnFailure(m_pClientSocket->GetEventHandle(&m_hClientEvent), "m_pClientSocket->GetEventHandle");
        m_WaitList[kClientSlot] = m_hClientEvent;
        m_WaitList[kStopSlot] = m_evStop.GetHandle();
        m_dwWaitCount = 2;
    } catch (...) {
        hr = HResultFromCurrentException();
    }
    // Posted even when the set-up above failed, so that the start notice and the end notice come
    // in pairs; only the relay is skipped.
    NotifyStarted();
    if (SUCCEEDED(hr))
        hr = Relay();
    NotifyEnded();

    if (m_pServerSocket)
        m_pServerSocket->Close();
    CloseClientSocket(m_pClientSocket, m_bClientClosed, m_evStop.GetHandle(), kLingerWait);
    // Set only after the client's socket is closed, because CloseClientSocket is given this same
    // event and would find it already set.
    m_evStop.Set();
    // Last use of the object: the result is in a local variable, so no member is read once the
    // manager has been told to remove the connection.
    m_pMgr->RemoveConnection(this);
    return hr;
}

HRESULT VP_HTTPDirectConnection::Relay() {
    try {
        // A browser that closes before its request has gone out ends the loop, since no answer can
        // be due. With the request sent, the loop goes on until the origin closes, now under a
        // time limit.
        while (!m_bServerClosed && !(m_bClientClosed && !m_bRequestSent)) {
            // A browser that has half-closed waits for its answer, but not
            // for ever.
            const DWORD dwTimeout = m_bClientClosed ? m_pMgr->m_dwHalfCloseWait.load() : INFINITE;
            // The time limit starts anew with each wait, so it bounds the silence between two
            // events, not the length of the whole response.
            switch (WaitForMultipleObjects(m_dwWaitCount, m_WaitList, FALSE, dwTimeout)) {
            case WAIT_OBJECT_0 + kClientSlot:
                OnClientEvent();
                break;
            case WAIT_OBJECT_0 + kServerSlot:
                OnServerEvent();
                break;
            case WAIT_OBJECT_0 + kStopSlot:
            // A stop and a run-out wait are ordinary ends and give S_OK; Main then closes the
            // sockets as after a full response.
            case WAIT_TIMEOUT:
                return S_OK;
            default:
                return E_FAIL;
            }
        }
    } catch (...) {
        return HResultFromCurrentException();
    }
    return S_OK;
}

void VP_HTTPDirectConnection::OnServerEvent() {
    LONG lEvents = 0;
    ThrowOnFailure(m_pServerSocket->GetNetworkEvents(&lEvents), "m_pServerSocket->GetNetworkEvents(lEvent)");
    for (;;) {
        // Recv replaces this value with the count it read, so the full size must be set again on
        // each turn.
        DWORD cbRead = static_cast<DWORD>(m_RelayBuffer.size());
        // On a non-blocking socket a failure is also how an emptied receive buffer shows itself,
        // so it ends this round of reading without an error.
        if (FAILED(m_pServerSocket->Recv(m_RelayBuffer.data(), &cbRead, 0)))
            break;
        if (cbRead == 0) {
            m_bServerClosed = TRUE;
            break;
        }
        ULONG cbWritten = 0;
        HRESULT hr = m_pClientSocket->Write(m_RelayBuffer.data(), cbRead, &cbWritten);
        // The socket was set to coalesce its writes, so each block is committed before the next
        // read uses the buffer again.
        if (SUCCEEDED(hr))
            hr = m_pClientSocket->Commit();
        ThrowOnFailure(hr, "ProcessServerDataBlock(recvbuf, recvlen)");
    }
    // Looked at after the reading loop: FD_CLOSE can be reported while data still waits in the
    // socket, and setting the flag first would invite losing the response's tail.
    if (lEvents & FD_CLOSE)
        m_bServerClosed = TRUE;
}

HRESULT VP_HTTPDirectConnection::ProcessClientDataBlock(const BYTE* pData, DWORD cbData) {
    const char* pch = reinterpret_cast<const char*>(pData);
    size_t cb = cbData;
    if (!m_bRequestSent) {
        size_t cbHead = 0;
        HRESULT hr = m_Request.Add(pch, cb, &cbHead);
        // An unfinished head is reported as S_FALSE, which SUCCEEDED also accepts; without this
        // test first, a connection would be tried with half a request.
        if (hr == S_FALSE)
            return S_OK;
        if (SUCCEEDED(hr))
            hr = ServerConnect(m_Request.Host().c_str(), m_Request.Port());
        if (FAILED(hr)) {
            ReplyError(hr);
            return hr;
        }
        const std::string& head = m_Request.OriginHead();
        ULONG cbWritten = 0;
        hr = m_pServerSocket->Write(head.data(), static_cast<ULONG>(head.size()), &cbWritten);
        if (FAILED(hr))
            return hr;
        // Set only once the origin has the head. From here on, later blocks skip the parsing
        // above, and Relay lets a half-closed browser wait for its answer.
        m_bRequestSent = TRUE;
        m_cbBodyLeft = m_Request.BodyLength();
        // cbHead counts the bytes of this block that belong to the head. For a block of 700 bytes
        // with cbHead 500 and a body length of 150, 200 bytes remain, 150 go to the origin and 50
        // are dropped.
        pch += cbHead;
        cb -= cbHead;
    }
    // Compared in 64 bits, so a body length above 4 GB is not cut; the result is at most cb and
    // fits size_t again.
    const size_t cbBody = static_cast<size_t>(std::min<ULONGLONG>(m_cbBodyLeft, cb));
    if (cbBody > 0) {
        ULONG cbWritten = 0;
        const HRESULT hr = m_pServerSocket->Write(pch, static_cast<ULONG>(cbBody), &cbWritten);
        if (FAILED(hr))
            return hr;
        m_cbBodyLeft -= cbBody;
    }
    // One commit covers the head and the body bytes that came with it.
    return m_pServerSocket ? m_pServerSocket->Commit() : S_OK;
}

// Each failing step is thrown and turned into an HRESULT here. A socket already created stays in
// m_pServerSocket, where Main closes it and the destructor destroys it.
HRESULT VP_HTTPDirectConnection::ServerConnect(const char* pszHost, DWORD dwPort) {
    try {
        CSocketAddress ia;
        ThrowOnFailure(ia.SetAddr(pszHost, static_cast<USHORT>(dwPort), TRUE),
                       "ia.SetAddr(szHost, dwPort, TRUE)");
        ThrowOnFailure(VPSocketFactory::CreateSocket(0, &m_pServerSocket), "VPSocketFactory::CreateSocket");
        // The link set-up changes the local address it is given.
        CSocketAddress local = m_pMgr->GetLocalAddress(0);
        ThrowOnFailure(m_pServerSocket->CreateConnectedWithInterfaceEnum(ia, &local, nullptr, 0),
                       "VP_HTTPDirectConnection::ServerConnect(), CreateConnectedWithInterfaceEnum");
        SetBufferSizes(m_pServerSocket, m_pMgr->m_nServerSndBuf, m_pMgr->m_nServerRcvBuf);
        ThrowOnFailure(m_pServerSocket->SetNonBlocking(TRUE), "m_pServerSocket->SetNonBlocking(1)");
        ThrowOnFailure(m_pServerSocket->SetCoalescing(TRUE), "m_pServerSocket->SetCoalescing(1)");
        ThrowOnFailure(m_pServerSocket->EventSelect(FD_READ | FD_CLOSE), "m_pServerSocket->EventSelect");
        ThrowOnFailure(m_pServerSocket->GetEventHandle(&m_hServerEvent), "m_pServerSocket->GetEventHandle");
        m_WaitList[kServerSlot] = m_hServerEvent;
        // Raised last, so a failure in any step above leaves the wait on the first two entries,
        // and an empty handle is not waited on.
        m_dwWaitCount = 3;
    } catch (...) {
        return HResultFromCurrentException();
    }
    return S_OK;
}

void VP_HTTPDirectConnection::ReplyError(HRESULT hr) {
    // Unread request bytes are dropped first: closing a TCP socket with input still unread can
    // reset the connection and cost the browser the page.
    m_pClientSocket->DiscardInput();
    VPHTTPErrorReporter page;
    page.SetCaption("Accelerator Client Error");
    page.SetError(ErrorMessage(hr));
    // Without a host there is no server to name, and the page carries the message alone.
    if (!m_Request.Host().empty()) {
        page.AddExtraInfo("Server name/IP address", m_Request.Host().c_str());
        page.AddExtraInfo("Server port", std::to_string(m_Request.Port()).c_str());
    }
    if (SUCCEEDED(page.Report(m_pClientSocket)))
        m_pClientSocket->Commit();
}
