#include "runtime/WorkerThread.h"

namespace {

unsigned __stdcall RunnableThreadStart(void* pRunnable) {
    return static_cast<CRunnable*>(pRunnable)->ThreadProc();
}

HRESULT LastErrorResult() {
    return HRESULT_FROM_WIN32(::GetLastError());
}

} // namespace

CWorkerThread::CWorkerThread() : m_uThreadId(0), m_pRunnable(NULL) {}

CWorkerThread::CWorkerThread(CRunnable* pRunnable, DWORD dwCreationFlags,
                             LPSECURITY_ATTRIBUTES lpThreadAttributes, DWORD dwStackSize)
    : m_uThreadId(0), m_pRunnable(NULL) {
    if (const DWORD dwError = Start(pRunnable, dwCreationFlags, lpThreadAttributes, dwStackSize))
        throw static_cast<unsigned long>(dwError);
}

CWorkerThread::~CWorkerThread() = default;

HRESULT CWorkerThread::Create(CRunnable* pRunnable, DWORD dwCreationFlags,
                              LPSECURITY_ATTRIBUTES lpThreadAttributes, DWORD dwStackSize) {
    return HRESULT_FROM_WIN32(Start(pRunnable, dwCreationFlags, lpThreadAttributes, dwStackSize));
}

// The thread starts suspended, so that the runnable knows its thread's handle
// and id before it can run, and is let go unless the caller asked otherwise.
DWORD CWorkerThread::Start(CRunnable* pRunnable, DWORD dwCreationFlags,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, DWORD dwStackSize) {
    if (!pRunnable)
        return m_dwLastError = ERROR_INVALID_PARAMETER;
    // A second Create must not leak the first thread's handle.
    if (m_hHandle != NULL) {
        CloseHandle(m_hHandle);
        m_hHandle = NULL;
    }
    m_pRunnable = pRunnable;
    const uintptr_t uThread = _beginthreadex(lpThreadAttributes, dwStackSize, RunnableThreadStart, pRunnable,
                                             dwCreationFlags | CREATE_SUSPENDED, &m_uThreadId);
    if (uThread == 0) {
        const DWORD dwError = ::GetLastError();
        return m_dwLastError = dwError ? dwError : ERROR_NOT_ENOUGH_MEMORY;
    }
    m_hHandle = reinterpret_cast<HANDLE>(uThread);
    pRunnable->m_hThread = m_hHandle;
    pRunnable->m_dwThreadId = m_uThreadId;
    if (!(dwCreationFlags & CREATE_SUSPENDED))
        ResumeThread(m_hHandle);
    return m_dwLastError = 0;
}

HRESULT CWorkerThread::Resume(DWORD* pdwSuspendCount) {
    SetLastError(0);
    const DWORD dwCount = ResumeThread(m_hHandle);
    if (pdwSuspendCount)
        *pdwSuspendCount = dwCount;
    return LastErrorResult();
}

HRESULT CWorkerThread::Terminate(DWORD dwExitCode) {
    if (!TerminateThread(m_hHandle, dwExitCode))
        return LastErrorResult();
    if (!IsCurrentThread() && !VxWaitForThreadEnd(m_hHandle))
        return LastErrorResult();
    return S_OK;
}

DWORD CWorkerThread::Wait(DWORD dwMilliseconds) {
    SetLastError(0);
    return WaitForSingleObject(m_hHandle, dwMilliseconds);
}

bool CWorkerThread::IsCurrentThread() const {
    return m_uThreadId != 0 && m_uThreadId == GetCurrentThreadId();
}
