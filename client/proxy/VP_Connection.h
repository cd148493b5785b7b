#pragma once

// The base of every connection of the local proxy: one accepted caller with
// its own worker thread. It holds the stop event, the worker thread, the
// client socket and the server channel, accepts the caller on a listening
// socket, and starts and stops the worker.
//
// Connections are made with new by a factory and owned by the connection
// manager. A worker may outlive a stop that had to abandon it, so the object
// is never deleted: it is given up with DeleteWhenThreadEnds, by the manager
// (RemoveConnection, Stop) or by a manager that could not start it.

#include "client/proxy/RelayBuffer.h"
#include "comm/SyncEndPoint.h"
#include "comm/VPSocket.h"
#include "runtime/Runnable.h"
#include "runtime/WinEvent.h"
#include "runtime/WorkerThread.h"

#include <platform/cstring.h>

class VP_ConnectionManager;

class VP_Connection : public CRunnable {
public:
    explicit VP_Connection(VP_ConnectionManager* pMgr);
    // Destroys the client socket through the socket factory, unless another
    // holder still has a reference on it.
    ~VP_Connection() override;

    // Runs Main; its HRESULT is the thread's exit code.
    DWORD Run() override;
    // The worker's body. Its last step is the manager's RemoveConnection.
    virtual HRESULT Main() = 0;
    // Starts the worker thread on this object.
    virtual HRESULT Start();
    // Graceful: signals the stop event. Otherwise terminates the worker (it
    // unwinds through its own error paths) and waits a bounded time for its
    // real end: S_OK, or HRESULT_FROM_WIN32(WAIT_TIMEOUT) when abandoned.
    virtual HRESULT Stop(BOOL bGraceful);
    // Makes the client socket and accepts the waiting caller of the listening
    // socket, with the local-caller condition (AcceptLocalCallerOnly) and
    // dwConditionData as its data. 0, or why no caller was taken.
    virtual HRESULT Accept(VPSocket* pListeningSocket, DWORD_PTR dwConditionData);
    // Posts a status notice (StatusNotice.h) for the connection's protocol.
    virtual HRESULT PostStatus(int nKind, LPARAM lParam) = 0;
    // One block the local client sent.
    virtual HRESULT ProcessClientDataBlock(const BYTE* pData, DWORD cbData) = 0;

    // The manager's part: the real server of a mail listener, and the wait
    // for the worker's end (0 when it has ended, WAIT_TIMEOUT).
    void SetTarget(const CString& sHost, DWORD dwPort);
    DWORD WaitForWorker(DWORD dwMilliseconds);

protected:
    // After a network event of the client socket: reads until nothing more
    // is there now, giving each block to ProcessClientDataBlock (a failure
    // throws). The client's end (FD_CLOSE, or a read of 0 bytes) sets
    // m_bClientClosed.
    void OnClientEvent();

    CWinEvent m_evStop;
    CWorkerThread m_WorkerThread;
    CString m_sTargetHost;
    DWORD m_dwTargetPort = 0;
    VP_ConnectionManager* const m_pMgr;
    VPSocket* m_pClientSocket = nullptr;
    CSyncEndPoint* m_pServerEndPoint = nullptr;
    int m_QF = 100;
    // The blocks read from either side; sized by the worker.
    CRelayBuffer m_RelayBuffer;
    BOOL m_bClientClosed = FALSE;
};
