#pragma once

// The client program's hand on the connection manager: reloading the
// listeners, starting, switching the HTTP factory and stopping run in the
// order asked on a thread of their own, so the UI thread never waits for
// them (a stop waits seconds for the proxy's workers) and the tray stays
// responsive. What they leave is what the same calls on the UI thread would
// leave.

#include "client/proxy/VP_ConnectionManager.h"
#include "runtime/CritSec.h"
#include "runtime/Runnable.h"
#include "runtime/WinEvent.h"
#include "runtime/WorkerThread.h"

#include <deque>
#include <functional>

class CProxyControl : public CRunnable {
public:
    // The manager outlives this object.
    explicit CProxyControl(VP_ConnectionManager& manager);
    // Runs what is queued, then ends the thread and waits for it: every
    // operation of the manager is bounded (a stop by its own waits).
    ~CProxyControl() override;

    // Queued; each returns at once.
    void LoadListeners(BOOL bHTTPEnabled);
    void Start();
    void SetFactory(BYTE iIndex, VP_ConnectionFactory pfnFactory);
    void Stop();

    // Waits at most dwMilliseconds until everything queued has run; TRUE
    // when it has.
    BOOL WaitIdle(DWORD dwMilliseconds);

    DWORD Run() override;

private:
    void Queue(std::function<void()> operation);

    VP_ConnectionManager& m_manager;
    CCritSec m_cs;
    // Under m_cs.
    std::deque<std::function<void()>> m_queue;
    BOOL m_bEnding = FALSE;
    CWinEvent m_evWork;
    // Set while nothing is queued or running.
    CWinEvent m_evIdle;
    CWorkerThread m_thread;
};
