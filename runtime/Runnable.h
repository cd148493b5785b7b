#pragma once

#include <platform/kernel.h>

// Base of everything that runs on a thread: derive, implement Run and start a
// CWorkerThread on the object. The CWorkerThread writes the thread's handle
// and id here before the thread runs; it owns the handle.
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

protected:
    friend class CWorkerThread;

    HANDLE m_hThread;
    DWORD m_dwThreadId;
};
