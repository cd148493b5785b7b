#include "runtime/WorkerThread.h"

namespace {

HRESULT LastErrorResult() {
    return HRESULT_FROM_WIN32(::GetLastError());
}

struct SEndWait {
    HANDLE hThread;
    DWORD dwMilliseconds;
};

unsigned __stdcall WaitForEndInPlaceOfCaller(void* pWait) {
    const auto* wait = static_cast<const SEndWait*>(pWait);
    return WaitForSingleObject(wait->hThread, wait->dwMilliseconds);
}

// WaitForSingleObject on a thread, also for a caller that is itself
// terminated (a component stopping its workers on its own way out): its waits
// fail at once, so a helper thread makes the bounded wait in its place, and
// the caller waits for the helper, which ends within the bound.
DWORD WaitForThreadEnd(HANDLE hThread, DWORD dwMilliseconds) {
    const DWORD dwResult = WaitForSingleObject(hThread, dwMilliseconds);
    if (dwResult != WAIT_FAILED || ::GetLastError() != ERROR_OPERATION_ABORTED)
        return dwResult;
    SEndWait wait{hThread, dwMilliseconds};
    const auto hHelper =
        reinterpret_cast<HANDLE>(_beginthreadex(NULL, 0, WaitForEndInPlaceOfCaller, &wait, 0, NULL));
    if (!hHelper)
        return WAIT_FAILED;
    DWORD dwHelperResult = WAIT_FAILED;
    if (!VxWaitForThreadEnd(hHelper) || !GetExitCodeThread(hHelper, &dwHelperResult))
        dwHelperResult = WAIT_FAILED;
    CloseHandle(hHelper);
    return dwHelperResult;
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
    pRunnable->m_bEntered = false;
    pRunnable->Hold();
    const uintptr_t uThread = _beginthreadex(lpThreadAttributes, dwStackSize, CRunnable::ThreadStart,
                                             pRunnable, dwCreationFlags | CREATE_SUSPENDED, &m_uThreadId);
    if (uThread == 0) {
        const DWORD dwError = ::GetLastError();
        pRunnable->Unhold();
        return m_dwLastError = dwError ? dwError : ERROR_NOT_ENOUGH_MEMORY;
    }
    m_hHandle = reinterpret_cast<HANDLE>(uThread);
    pRunnable->m_hThread = m_hHandle;
    pRunnable->m_dwThreadId = m_uThreadId;
    m_dwLastError = 0;
    // Nothing of this object is touched once the thread runs: a runnable that
    // gives itself up may be freed at any time, with this object when it is
    // one of its members.
    if (!(dwCreationFlags & CREATE_SUSPENDED))
        ResumeThread(reinterpret_cast<HANDLE>(uThread));
    return 0;
}

HRESULT CWorkerThread::Resume(DWORD* pdwSuspendCount) {
    SetLastError(0);
    const DWORD dwCount = ResumeThread(m_hHandle);
    if (pdwSuspendCount)
        *pdwSuspendCount = dwCount;
    return LastErrorResult();
}

HRESULT CWorkerThread::Terminate(DWORD dwExitCode, DWORD dwEndWait) {
    if (!TerminateThread(m_hHandle, dwExitCode))
        return LastErrorResult();
    if (IsCurrentThread())
        return S_OK;
    switch (WaitForThreadEnd(m_hHandle, dwEndWait)) {
    case WAIT_OBJECT_0:
        // A thread terminated before it entered its start routine never will,
        // so its hold on the runnable is dropped here.
        if (m_pRunnable && !m_pRunnable->m_bEntered.exchange(true))
            m_pRunnable->Unhold();
        return S_OK;
    case WAIT_TIMEOUT:
        return HRESULT_FROM_WIN32(WAIT_TIMEOUT);
    default:
        return LastErrorResult();
    }
}

DWORD CWorkerThread::Wait(DWORD dwMilliseconds) {
    SetLastError(0);
    return WaitForSingleObject(m_hHandle, dwMilliseconds);
}

bool CWorkerThread::IsCurrentThread() const {
    return m_uThreadId != 0 && m_uThreadId == GetCurrentThreadId();
}
