#include "comm/ThreadedConnection.h"

#include "comm/EPLogin.h"
#include "comm/EndPoint.h"
#include "comm/LinkTrace.h"
#include "comm/VPSocket.h"
#include "comm/VPSocketFactory.h"
#include "runtime/ScopedLock.h"

#include <platform/kernel.h>

#include <new>

namespace {

constexpr DWORD kThreadStopWait = 1000;
constexpr DWORD kThreadKilledExitCode = 0xFFFFFFFF;
constexpr DWORD kLinkTimeout = 15000;
constexpr int kLinkBufferSize = 65536;

// The options of a link socket; a failed option leaves that default.
void SetLinkOptions(VPSocket* pSocket) {
    pSocket->SetSendTimeout(kLinkTimeout);
    pSocket->SetReceiveTimeout(kLinkTimeout);
    const BOOL bNoDelay = TRUE;
    pSocket->SetSockOpt(TCP_NODELAY, &bNoDelay, sizeof(bNoDelay), IPPROTO_TCP);
    pSocket->SetBuffersSize(kLinkBufferSize, kLinkBufferSize);
    pSocket->SetLinger(0);
    pSocket->SetNonBlocking(TRUE);
}

HANDLE StartThread(unsigned(__stdcall* pfnStart)(void*), void* pv) {
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, pfnStart, pv, 0, nullptr));
}

// Stops a thread: its stop event, a bounded wait, then termination. The
// termination is cooperative (the thread's blocking calls fail from then on),
// so the thread's real end is still waited for, even by a stopper that is
// itself being terminated, before anything it uses goes.
void WaitForThreadEnd(HANDLE hThread, CWinEvent& evStop) {
    evStop.Set();
    if (WaitForSingleObject(hThread, kThreadStopWait) != WAIT_OBJECT_0) {
        VX_TRACE(VxTraceLink, "thread %u did not stop within %u ms: terminated", GetThreadId(hThread),
                 kThreadStopWait);
        TerminateThread(hThread, kThreadKilledExitCode);
        VxWaitForThreadEnd(hThread);
    }
}

void StopThread(HANDLE& hThread, CWinEvent& evStop) {
    if (!hThread)
        return;
    WaitForThreadEnd(hThread, evStop);
    CloseHandle(hThread);
    hThread = nullptr;
}

} // namespace

CThreadedConnection::CThreadedConnection()
    : m_lLoginState(LS_LOGGED_IN), m_evSendRoom(TRUE, FALSE, nullptr, nullptr),
      m_evSendWake(FALSE, FALSE, nullptr, nullptr), m_evSendStop(FALSE, FALSE, nullptr, nullptr),
      m_evRecvStop(FALSE, FALSE, nullptr, nullptr), m_evSendFailed(FALSE, FALSE, nullptr, nullptr) {}

CThreadedConnection::~CThreadedConnection() {
    StopThreads();
    DestroySocket();
}

HRESULT CThreadedConnection::Send(DWORD dwIndex, CAdvBuf packet, DWORD cbSize, DWORD dwClass) {
    return QueueChannelPacket(dwIndex, nullptr, packet, cbSize, dwClass, false);
}

HRESULT CThreadedConnection::SendWhenRoom(const CEndPoint* pEndPoint, CAdvBuf& packet, DWORD cbSize,
                                          DWORD dwClass, HANDLE hStopEvent) {
    for (;;) {
        const HRESULT hr =
            QueueChannelPacket(pEndPoint->GetIndex(), pEndPoint, packet, cbSize, dwClass, true);
        if (hr != S_FALSE)
            return hr;
        VX_TRACE(VxTraceLink, "ch=%u waits for room in the send queue for %u bytes (bound %u)",
                 pEndPoint->GetIndex(), packet.Capacity(), m_Limits.cbSendQueue);
        const HANDLE handles[] = {m_evSendRoom.GetHandle(), hStopEvent};
        const DWORD dwWait = WaitForMultipleObjects(hStopEvent ? 2 : 1, handles, FALSE, INFINITE);
        if (dwWait == WAIT_OBJECT_0)
            continue;
        if (dwWait == WAIT_OBJECT_0 + 1) {
            VX_TRACE(VxTraceLink, "ch=%u wait for room stopped", pEndPoint->GetIndex());
            SetEvent(hStopEvent); // for the caller's other waits
            return VP_E_WRITE_CANCELLED;
        }
        const DWORD dwError = GetLastError();
        VX_TRACE(VxTraceLink, "ch=%u wait for room failed: error %u", pEndPoint->GetIndex(), dwError);
        return dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
    }
}

HRESULT CThreadedConnection::QueueChannelPacket(DWORD dwIndex, const CEndPoint* pSender, CAdvBuf& packet,
                                                DWORD cbSize, DWORD dwClass, bool bWait) {
    CScopedLock lock(m_csRegistry);
    HRESULT hr = S_OK;
    const CEndPoint* pRegistered = m_Channels.Find(dwIndex);
    if (!pRegistered || (pSender && pRegistered != pSender))
        hr = ERROR_INVALID_HANDLE;
    else if (!m_bConnected || dwClass < 1 || dwClass > 3 || cbSize > packet.Capacity())
        hr = E_UNEXPECTED;
    if (hr != S_OK) {
        packet = {};
        return hr;
    }
    const bool bOpen = packet.Header()->_type == EP_OPEN;
    bool bQueued = false;
    {
        CScopedLock queueLock(m_csQueue);
        if (bWait && m_cbQueued && m_cbQueued + packet.Capacity() > m_Limits.cbSendQueue) {
            // Under both locks, so that neither the room made nor the link's
            // end can come between this look and the wait.
            m_evSendRoom.Reset();
            return S_FALSE;
        }
        packet.Header()->_pos = 0;
        if (!PushLocked({std::move(packet), cbSize, dwIndex}, false)) {
            packet = {};
            return ERROR_OUTOFMEMORY;
        }
        bQueued = !SendAtOnceLocked();
    }
    // Under the registry lock with the sending, so the table knows which
    // closes went out before this open.
    if (bOpen)
        m_Channels.OnOpenSent(dwIndex);
    if (bQueued)
        m_evSendWake.Set();
    return S_OK;
}

// A hand-over to the send thread costs two thread switches per packet, most
// of a small request's time on the link. So the packet just queued on an idle
// link goes out at once when the socket takes it whole without waiting.
// Anything less (no room, a part, a failure) is left to the send thread,
// which waits for room and reports failures; the part already written is not
// written again.
bool CThreadedConnection::SendAtOnceLocked() {
    if (m_SendQueue.size() != 1 || m_bWriting || !m_bConnected)
        return false;
    QueuedPacket& queued = m_SendQueue.front();
    if (queued.dwIndex != 0 && m_lLoginState != LS_LOGGED_IN)
        return false;
    TracePacketHeader("out", *queued.packet.Header());
    queued.bTraced = true;
    // A failure sends nothing: the send thread meets it again and reports it.
    DWORD cbSent = queued.cbSize;
    m_pSocket->SendNow(queued.packet.Data(), &cbSent);
    queued.cbSent = cbSent;
    if (cbSent != queued.cbSize)
        return false;
    m_cbQueued -= queued.packet.Capacity();
    m_SendQueue.pop_front();
    return true;
}

bool CThreadedConnection::PushLocked(QueuedPacket&& queued, bool bFront) {
    const DWORD cbPacket = queued.packet.Capacity();
    try {
        if (bFront)
            m_SendQueue.push_front(std::move(queued));
        else
            m_SendQueue.push_back(std::move(queued));
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_cbQueued += cbPacket;
    return true;
}

void CThreadedConnection::MakeRoom(DWORD cbPacket) {
    CScopedLock lock(m_csQueue);
    m_bWriting = false;
    m_cbQueued -= cbPacket;
    m_evSendRoom.Set();
}

void CThreadedConnection::CloseAllEndPoints(LONG lCode, HRESULT hrEnd) {
    CEndPointRegistry::CloseAllEndPoints(lCode, hrEnd);
    m_evSendRoom.Set();
}

HRESULT CThreadedConnection::SendLinkPacket(CAdvBuf packet) {
    const DWORD cbSize = packet.Header()->_size;
    {
        CScopedLock queueLock(m_csQueue);
        if (!PushLocked({std::move(packet), cbSize, 0}, true))
            return E_OUTOFMEMORY;
    }
    m_evSendWake.Set();
    return S_OK;
}

HRESULT CThreadedConnection::StartThreads(VPSocket* pSocket) {
    m_pSocket = pSocket;
    SetLinkOptions(m_pSocket);
    m_evSendWake.Reset();
    m_evSendStop.Reset();
    m_evRecvStop.Reset();
    m_evSendFailed.Reset();
    m_hrSendFailure = S_OK;
    SetConnected();
    // The send thread first: the receive thread may have to end it.
    m_hSendThread = StartThread(SendThreadProc, this);
    if (m_hSendThread)
        m_hRecvThread = StartThread(ReceiveThreadProc, this);
    if (m_hRecvThread)
        return S_OK;
    const DWORD dwError = GetLastError();
    StopThreads();
    const HRESULT hr = dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
    CloseAllEndPoints(0, hr);
    return hr;
}

void CThreadedConnection::StopThreads() {
    // The receive thread first: it may be ending the send thread itself.
    StopThread(m_hRecvThread, m_evRecvStop);
    StopThread(m_hSendThread, m_evSendStop);
    FreeSendQueue();
}

void CThreadedConnection::DestroySocket() {
    if (!m_pSocket)
        return;
    // The link runs with an abortive close, which would throw away what the
    // send thread's last writes left in the socket's buffer: this close lets
    // them go out before the end.
    const linger graceful = {0, 0};
    m_pSocket->SetSockOpt(SO_LINGER, &graceful, sizeof(graceful));
    m_pSocket->Shutdown(0, SD_BOTH);
    VPSocketFactory::DestroySocket(m_pSocket);
    m_pSocket = nullptr;
}

void CThreadedConnection::FreeSendQueue() {
    CScopedLock lock(m_csQueue);
    m_SendQueue.clear();
    // Writers waiting for room go on waiting: the link's end, which follows
    // or came before, releases them.
    m_cbQueued = 0;
}

unsigned CThreadedConnection::ReceiveThreadProc(void* pv) {
    static_cast<CThreadedConnection*>(pv)->ReceiveLoop();
    return 0;
}

unsigned CThreadedConnection::SendThreadProc(void* pv) {
    static_cast<CThreadedConnection*>(pv)->SendLoop();
    return 0;
}

void CThreadedConnection::ReceiveLoop() {
    HANDLE hSocketEvent = nullptr;
    HRESULT hr = m_pSocket->EventSelect(FD_READ | FD_CLOSE);
    if (SUCCEEDED(hr))
        hr = m_pSocket->GetEventHandle(&hSocketEvent);
    if (FAILED(hr)) {
        EndLinkOnReceiveThread(hr);
        return;
    }
    const HANDLE handles[] = {m_evRecvStop.GetHandle(), hSocketEvent, m_evSendFailed.GetHandle()};
    for (;;) {
        const DWORD dwWait = WaitForMultipleObjects(3, handles, FALSE, INFINITE);
        if (dwWait == WAIT_OBJECT_0 + 2) {
            EndLinkOnReceiveThread(m_hrSendFailure);
            break;
        }
        if (dwWait != WAIT_OBJECT_0 + 1)
            break;
        LONG lEvents = 0;
        hr = m_pSocket->GetNetworkEvents(&lEvents);
        if (SUCCEEDED(hr) && (lEvents & (FD_READ | FD_CLOSE))) {
            // Read all there is, so that the last packets the server sent
            // before closing are handled before the close.
            while ((hr = ReadPacket()) == S_OK) {
            }
        }
        if (FAILED(hr) || (lEvents & FD_CLOSE)) {
            EndLinkOnReceiveThread(FAILED(hr) ? hr : S_OK);
            break;
        }
    }
    CloseHandle(hSocketEvent);
}

void CThreadedConnection::EndLinkOnReceiveThread(HRESULT hr) {
    VX_TRACE(VxTraceLink, "link lost: 0x%08X%s", static_cast<unsigned>(hr),
             hr == S_OK ? ", the server closed it" : "");
    OnLinkLost(hr);
    // With the send thread gone nobody uses the handle, and the peer sees the
    // end at once. The object stays for the path that replaces or takes down
    // the link.
    WaitForThreadEnd(m_hSendThread, m_evSendStop);
    m_pSocket->Close();
}

void CThreadedConnection::SendLoop() {
    const HANDLE handles[] = {m_evSendStop.GetHandle(), m_evSendWake.GetHandle()};
    for (;;) {
        const DWORD dwWait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (dwWait == WAIT_OBJECT_0 + 1) {
            const HRESULT hr = DrainSendQueue();
            if (SUCCEEDED(hr))
                continue;
            // The receive thread ends the link, so the channels learn of it.
            m_hrSendFailure = hr;
            m_evSendFailed.Set();
            return;
        }
        // Stopped: the last packets of a link taken down in order (the close
        // of its last channel) still go out.
        if (dwWait == WAIT_OBJECT_0 && m_bConnected)
            DrainSendQueue();
        return;
    }
}

HRESULT CThreadedConnection::DrainSendQueue() {
    HRESULT hr = S_OK;
    while (SUCCEEDED(hr)) {
        QueuedPacket queued;
        {
            CScopedLock lock(m_csQueue);
            // Channel packets wait for the login; the link's own do not.
            if (m_SendQueue.empty() || (m_SendQueue.front().dwIndex != 0 && m_lLoginState != LS_LOGGED_IN))
                break;
            queued = std::move(m_SendQueue.front());
            m_SendQueue.pop_front();
            m_bWriting = true;
        }
        // Traced before it goes, so the line precedes whatever the server
        // answers; a packet tried at once was traced then.
        if (!queued.bTraced)
            TracePacketHeader("out", *queued.packet.Header());
        ULONG cbWritten = 0;
        hr =
            m_pSocket->Write(queued.packet.Data() + queued.cbSent, queued.cbSize - queued.cbSent, &cbWritten);
        if (FAILED(hr))
            VX_TRACE(VxTraceLink, "ch=%u: a write of %u bytes failed: 0x%08X", queued.dwIndex, queued.cbSize,
                     static_cast<unsigned>(hr));
        MakeRoom(queued.packet.Capacity());
    }
    return hr;
}
