/*
 * Passes tasks from callers to one worker thread: Queue appends under m_cs and signals m_evWork,
 * and Run pops a task under the lock but executes it outside, so a task may itself call Queue.
 */
#include "client/app/TaskThread.h"

#include "runtime/ScopedLock.h"

CTaskThread::CTaskThread() : m_evWork(FALSE, FALSE), m_evIdle(TRUE, TRUE), m_thread(this) {}

CTaskThread::~CTaskThread() {
    {
        CScopedLock lock(m_cs);
        m_bEnding = TRUE;
    }
    m_evWork.Set();
    m_thread.Wait(INFINITE);
}

void CTaskThread::Queue(std::function<void()> task) {
    {
        CScopedLock lock(m_cs);
        m_queue.push_back(std::move(task));
        // Done in the same locked step as the push: a reset before it could be undone by Run
        // finding the queue still empty, and WaitIdle would report idle with a task waiting.
        m_evIdle.Reset();
    }
    m_evWork.Set();
}

BOOL CTaskThread::WaitIdle(DWORD dwMilliseconds) {
    return WaitForSingleObject(m_evIdle.GetHandle(), dwMilliseconds) == WAIT_OBJECT_0;
}

DWORD CTaskThread::Run() {
    for (;;) {
        std::function<void()> task;
        {
            CScopedLock lock(m_cs);
            if (m_queue.empty()) {
                m_evIdle.Set();
                if (m_bEnding)
                    return 0;
            } else {
                task = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (!task) {
            WaitForSingleObject(m_evWork.GetHandle(), INFINITE);
            continue;
        }
        try {
            task();
        } catch (...) {
            // The task reported what it could; the next one runs.
        }
    }
}
