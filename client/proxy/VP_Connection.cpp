#include "client/proxy/VP_Connection.h"

#include "client/proxy/AcceptLocalCallerOnly.h"
#include "client/proxy/ProxyLog.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "comm/VPSocketFactory.h"
#include "runtime/WinErrorException.h"

VP_Connection::VP_Connection(VP_ConnectionManager* pMgr) : m_evStop(TRUE, FALSE), m_pMgr(pMgr) {}

VP_Connection::~VP_Connection() {
    if (!m_pClientSocket)
        return;
    // The socket is handed out as a stream (a processor's response stream),
    // and its holders count references on it. The factory destroys a socket
    // whatever its count, so one that is still held is given up instead: the
    // last holder's Release frees it, and nobody is left with freed memory.
    if (m_pClientSocket->AddRef() > 2) {
        ProxyLog("a client socket is still held after its connection: it goes with its last holder");
        m_pClientSocket->Release();
        m_pClientSocket->Release();
        return;
    }
    m_pClientSocket->Release();
    VPSocketFactory::DestroySocket(m_pClientSocket);
}

DWORD VP_Connection::Run() {
    return static_cast<DWORD>(Main());
}

HRESULT VP_Connection::Start() {
    return m_WorkerThread.Create(this);
}

HRESULT VP_Connection::Stop(BOOL bGraceful) {
    if (bGraceful)
        return m_evStop.Set();
    return m_WorkerThread.Terminate(0, m_pMgr->m_dwTerminateWait);
}

HRESULT VP_Connection::Accept(VPSocket* pListeningSocket, DWORD_PTR dwConditionData) {
    if (!pListeningSocket)
        return E_INVALIDARG;
    if (!m_pClientSocket) {
        const HRESULT hr = VPSocketFactory::CreateSocket(pListeningSocket->GetType(), &m_pClientSocket);
        if (FAILED(hr))
            return hr;
    }
    return pListeningSocket->Accept(m_pClientSocket, AcceptLocalCallerOnly, dwConditionData);
}

void VP_Connection::SetTarget(const CString& sHost, DWORD dwPort) {
    m_sTargetHost = sHost;
    m_dwTargetPort = dwPort;
}

DWORD VP_Connection::WaitForWorker(DWORD dwMilliseconds) {
    return m_WorkerThread.Wait(dwMilliseconds);
}

void VP_Connection::OnClientEvent() {
    LONG lEvents = 0;
    ThrowOnFailure(m_pClientSocket->GetNetworkEvents(&lEvents), "m_pClientSocket->GetNetworkEvents(lEvent)");
    if (!(lEvents & (FD_READ | FD_CLOSE)))
        return;
    for (;;) {
        DWORD cbRead = static_cast<DWORD>(m_RelayBuffer.size());
        if (FAILED(m_pClientSocket->Recv(m_RelayBuffer.data(), &cbRead, 0)))
            break;
        if (cbRead == 0) {
            m_bClientClosed = TRUE;
            break;
        }
        ThrowOnFailure(ProcessClientDataBlock(m_RelayBuffer.data(), cbRead),
                       "ProcessClientDataBlock(recvbuf, recvlen)");
    }
    if (lEvents & FD_CLOSE)
        m_bClientClosed = TRUE;
}
