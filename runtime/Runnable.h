#pragma once

#include <platform/kernel.h>

#include <atomic>

// Base of everything that runs on a thread: derive, implement Run and start a
// CWorkerThread on the object. The CWorkerThread writes the thread's handle
// and id here before the thread runs; it owns the handle.
//
// A thread that CWorkerThread::Terminate had to abandon may still run on the
// object, so an owner that made it with new gives it up with
// DeleteWhenThreadEnds, never with delete: the object is freed by whoever lets
// go last, the owner or the thread as it ends.
class CRunnable {
public:
    // The exception code handed to OnThreadException and OnThreadExit for a
    // C++ exception that escapes Run (the platform's code for C++ exceptions).
    static constexpr DWORD CPP_EXCEPTION_CODE = 0xE06D7363;

    CRunnable();
    CRunnable(const CRunnable&) = delete;
    CRunnable& operator=(const CRunnable&) = delete;

    virtual ~CRunnable();
    // The thread's body: Run, with any exception that escapes it offered to
    // OnThreadException; when that accepts it, the thread ends with
    // OnThreadExit's code, otherwise the exception goes on (and ends the process).
    virtual DWORD ThreadProc();
    // The thread's work; returns its exit code.
    virtual DWORD Run() = 0;
    // Accepts every exception by default (EXCEPTION_EXECUTE_HANDLER).
    virtual LONG OnThreadException(DWORD dwExceptionCode, EXCEPTION_POINTERS* pExceptionPointers);
    // The exit code after an accepted exception; by default the exception code.
    virtual DWORD OnThreadExit(DWORD dwExceptionCode);

    HANDLE GetThreadHandle() const { return m_hThread; }
    DWORD GetThreadId() const { return m_dwThreadId; }
    // True on the thread that runs this object: stops must not wait for themselves.
    bool IsCurrentThread() const;

    // Gives up the owner's part in an object made with new: it is deleted at
    // once when no thread runs it, else by its thread as that thread ends.
    // May be called on the object's own thread (a component that removes
    // itself); nothing of the object may be touched by the caller afterwards.
    void DeleteWhenThreadEnds();

protected:
    friend class CWorkerThread;

    HANDLE m_hThread;
    DWORD m_dwThreadId;

private:
    // The thread's side of the holds, from its start routine.
    static unsigned __stdcall ThreadStart(void* pRunnable);
    void Hold() { ++m_nHolds; }
    void Unhold();

    // One for the owner and one for each started thread that has not ended.
    std::atomic<LONG> m_nHolds{1};
    // Set as the thread enters its start routine: a thread that ends without
    // entering it (terminated while suspended) never drops its hold itself.
    std::atomic<bool> m_bEntered{false};
};
