#pragma once

#include "runtime/KernelHandle.h"
#include "runtime/Runnable.h"

// A thread that runs a CRunnable, which must outlive the thread (see
// CRunnable::DeleteWhenThreadEnds). Stopping it is the owner's part: set the
// runnable's stop event, Wait a bounded time, and Terminate when the wait did
// not end it.
class CWorkerThread : public CKernelHandle {
public:
    // How long Terminate waits for the thread's end by default: long enough
    // for a thread to unwind once its blocking calls fail, short enough for a
    // stop sequence on a UI thread.
    static constexpr DWORD kTerminateEndWait = 2000;

    // No thread.
    CWorkerThread();
    // Starts the thread at once; throws the Win32 error as an unsigned long on failure.
    CWorkerThread(CRunnable* pRunnable, DWORD dwCreationFlags = 0,
                  LPSECURITY_ATTRIBUTES lpThreadAttributes = NULL, DWORD dwStackSize = 0);
    // Closes the thread handle; does not stop or wait for the thread.
    ~CWorkerThread() override;

    // As the constructor, without throwing: S_OK or the HRESULT of the error.
    HRESULT Create(CRunnable* pRunnable, DWORD dwCreationFlags = 0,
                   LPSECURITY_ATTRIBUTES lpThreadAttributes = NULL, DWORD dwStackSize = 0);
    // ResumeThread; the previous suspend count goes to pdwSuspendCount when given.
    HRESULT Resume(DWORD* pdwSuspendCount = NULL);
    // TerminateThread, then waits at most dwEndWait ms for the thread's real
    // end (termination is cooperative: the thread unwinds through its
    // runnable, or goes on computing until it next blocks). S_OK when it
    // ended; HRESULT_FROM_WIN32(WAIT_TIMEOUT) when it still runs and is
    // abandoned: it keeps its runnable alive until it ends. Called on the
    // thread itself it only marks it.
    HRESULT Terminate(DWORD dwExitCode, DWORD dwEndWait = kTerminateEndWait);
    // WaitForSingleObject on the thread: 0 when it has ended, WAIT_TIMEOUT, WAIT_FAILED.
    DWORD Wait(DWORD dwMilliseconds);

    DWORD GetThreadId() const { return m_uThreadId; }
    // True on the thread itself.
    bool IsCurrentThread() const;

private:
    // Starts the thread; returns 0 or the Win32 error, also recorded.
    DWORD Start(CRunnable* pRunnable, DWORD dwCreationFlags, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                DWORD dwStackSize);

    unsigned m_uThreadId;
    CRunnable* m_pRunnable;
};
