#pragma once

// The local proxy: the listening ports (the browser's HTTP proxy port while
// web acceleration is on, one per POP3 and SMTP port mapping of the user),
// the accelerator server record and connection factory of each protocol, and
// the live connections. Its manager thread waits for callers on every
// listening port at once, hands each to a new connection from the protocol's
// factory and starts that connection's worker.
//
// The client program makes one, calls LoadListeners, Start, SetFactory (Direct
// Mode) and Stop on its own thread, and writes the account and quality
// members; the connection workers read them. Every member the program
// rewrites while workers run is safe to read from any thread.

#include "client/proxy/SharedText.h"
#include "client/proxy/VP_ConnectionFactory.h"
#include "client/proxy/VP_Listener.h"
#include "client/proxy/VP_ServerRecord.h"
#include "comm/SocketAddress.h"
#include "runtime/CritSec.h"
#include "runtime/Runnable.h"
#include "runtime/WinEvent.h"
#include "runtime/WorkerThread.h"

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <vector>

class VP_Connection;

// A listener as hosts and tests see it.
struct VP_ListenerInfo {
    int nType; // enListenerType
    DWORD dwPort;
    BOOL bListening;
};

class VP_ConnectionManager : public CRunnable {
public:
    // Protocol indexes: 0 HTTP, 1 POP3, 2 SMTP.
    static constexpr int kServerCount = 3;
    // The manager thread's wait set holds 64 handles: the stop event, the
    // reload event and one per listener.
    static constexpr size_t kMaxListeners = MAXIMUM_WAIT_OBJECTS - 2;

    VP_ConnectionManager(VP_ConnectionFactory pfnHTTP, VP_ConnectionFactory pfnPOP3,
                         VP_ConnectionFactory pfnSMTP);
    // Stops what still runs.
    ~VP_ConnectionManager() override;

    // The manager thread.
    DWORD Run() override;

    // Every operation that takes a protocol index throws, for an index of 3
    // or more, the OLE exception carrying E_INVALIDARG.

    // Replaces the factory of the protocol for callers accepted afterwards.
    virtual HRESULT SetFactory(BYTE iIndex, VP_ConnectionFactory pfnFactory);
    // Starts the manager thread, which opens the listeners. Refused with
    // HRESULT_FROM_WIN32(ERROR_BUSY) while the thread of an earlier Start
    // still runs (a Stop that had to abandon it): one object, one thread.
    virtual HRESULT Start();
    // Re-reads the port mappings and the settings, updates the listeners and
    // the server records, and tells the manager thread to reopen the
    // listeners. A mapping that cannot be used, a listener beyond the wait
    // set, a port out of range: each reported (a log line and an error
    // notice) and left out.
    virtual HRESULT LoadListeners(BOOL bHTTPEnabled);
    // Stops the manager thread, every live connection and every listener,
    // and takes the links to the server down.
    virtual HRESULT Stop();
    virtual int GetServerState(BYTE iIndex);
    virtual void SetServerState(BYTE iIndex, int nState);
    virtual BOOL IsResolved(BYTE iIndex);
    // 0 when resolved, else the result of resolving (no lock held meanwhile).
    virtual HRESULT Resolve(BYTE iIndex);
    // Copies: a connection may change its own (link set-up does) freely.
    virtual CSocketAddress GetServerAddress(BYTE iIndex);
    virtual CSocketAddress GetLocalAddress(BYTE iIndex);

    // Hands the caller waiting on the listener of dwPort to a new connection
    // of its protocol and starts it. 0; E_FAIL for a listener of another type.
    HRESULT AcceptConnection(DWORD dwPort);
    // Unlinks the connection and gives it up; nothing when it is not in the
    // list (a Stop took it). A connection calls this as its worker's last
    // step; the object goes when its thread ends.
    HRESULT RemoveConnection(VP_Connection* pConnection);

    // The listeners, in port order.
    std::vector<VP_ListenerInfo> GetListeners();
    size_t GetConnectionCount();

    // --- Read by the connections, written by the client program ------------
    // The service account's user ID.
    CSharedText m_sUserName;
    // Passed to every login: take the link down first. Set after a login
    // refusal and by the program when the account changes; cleared by a
    // successful login.
    std::atomic<BOOL> m_bDisconnectFirst{FALSE};
    // Whether logins authenticate.
    std::atomic<BOOL> m_bAuthenticate{FALSE};
    std::atomic<DWORD> m_dwHTTPQF{100};
    std::atomic<DWORD> m_dwMailQF{100};
    std::atomic<int> m_nServerSndBuf{65536};
    std::atomic<int> m_nServerRcvBuf{65536};
    std::atomic<int> m_nClientSndBuf{65536};
    std::atomic<int> m_nClientRcvBuf{65536};

    // --- Bounds (set from the registry by LoadListeners; tests set them) -----
    // The server's reply to a login, and the turn at the login lock.
    std::atomic<DWORD> m_dwLoginTimeout;
    std::atomic<DWORD> m_dwLoginLockTimeout;
    // How long a stop waits for a worker (the manager's or a connection's)
    // before terminating it, and then for its real end.
    std::atomic<DWORD> m_dwStopWait{3000};
    std::atomic<DWORD> m_dwTerminateWait{CWorkerThread::kTerminateEndWait};
    // How long a relay whose client has half-closed waits for the server's
    // next bytes before it ends.
    std::atomic<DWORD> m_dwHalfCloseWait{30000};

private:
    VP_ServerRecord& Record(BYTE iIndex);
    // Creates, re-targets or marks listeners from one port-mapping key.
    void LoadMailMappings(const char* pszKey, int nType, size_t nCapacity);
    void LoadHTTPListener();
    void LoadServerSettings();
    // The listeners go into the wait set; what cannot listen is reported.
    HRESULT OpenListeners(std::vector<HANDLE>& handles, std::vector<DWORD>& ports);
    HRESULT CloseListenerEvents(std::vector<HANDLE>& handles, std::vector<DWORD>& ports);
    void DropRemovedListeners();
    size_t CountKeptListeners(int nType);
    // Takes the waiting caller and drops it: no connection could be made.
    void RefuseCaller(VP_Listener& listener);

    CCritSec m_cs;
    // Under m_cs: the connections in order of acceptance, and the listeners.
    std::list<VP_Connection*> m_Connections;
    std::map<DWORD, std::unique_ptr<VP_Listener>> m_Listeners;
    std::unique_ptr<VP_ServerRecord> m_Records[kServerCount];
    CWinEvent m_evReload;
    CWinEvent m_evStop;
    // The thread of the last Start; kept after a Stop that had to abandon it.
    std::unique_ptr<CWorkerThread> m_pThread;
};
