#pragma once

// A thread of the client program that runs the tasks queued to it one after
// the other, in the order queued, so that the UI thread hands over what may
// block (a stop of the proxy, a message to a browser that may hang) and goes
// on. Tasks report their own failures; an exception that escapes one is
// dropped and the next task runs.

#include "runtime/CritSec.h"
#include "runtime/Runnable.h"
#include "runtime/WinEvent.h"
#include "runtime/WorkerThread.h"

#include <deque>
#include <functional>

class CTaskThread : public CRunnable {
public:
    CTaskThread();
    // Runs what is queued, then ends the thread and waits for it: the owner
    // queues only tasks that end.
    ~CTaskThread() override;

    // Returns at once.
    void Queue(std::function<void()> task);
    // Waits at most dwMilliseconds until everything queued has run; TRUE
    // when it has.
    BOOL WaitIdle(DWORD dwMilliseconds);

    DWORD Run() override;

private:
    CCritSec m_cs;
    // Under m_cs.
    std::deque<std::function<void()>> m_queue;
    BOOL m_bEnding = FALSE;
    CWinEvent m_evWork;
    // Set while nothing is queued or running.
    CWinEvent m_evIdle;
    CWorkerThread m_thread;
};
