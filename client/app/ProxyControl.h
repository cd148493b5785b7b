#pragma once

// The client program's hand on the connection manager: reloading the
// listeners, starting, switching the HTTP factory and stopping run in the
// order asked on a thread of their own, so the UI thread never waits for
// them (a stop waits seconds for the proxy's workers) and the tray stays
// responsive. What they leave is what the same calls on the UI thread would
// leave.

#include "client/app/TaskThread.h"
#include "client/proxy/VP_ConnectionManager.h"

class CProxyControl {
public:
    // The manager outlives this object, whose end runs what is queued.
    explicit CProxyControl(VP_ConnectionManager& manager) : m_manager(manager) {}

    // Queued; each returns at once.
    void LoadListeners(BOOL bHTTPEnabled);
    void Start();
    void SetFactory(BYTE iIndex, VP_ConnectionFactory pfnFactory);
    void Stop();

    // Waits at most dwMilliseconds until everything queued has run.
    BOOL WaitIdle(DWORD dwMilliseconds) { return m_thread.WaitIdle(dwMilliseconds); }

private:
    // Runs one operation of the manager; a failure becomes a log line.
    void Queue(const char* pszWhat, std::function<HRESULT()> operation);

    VP_ConnectionManager& m_manager;
    CTaskThread m_thread;
};
