/*
 * Runs a thread's work and settles when the object behind it is freed. ThreadStart goes through
 * ThreadProc to Run and then drops the thread's hold, while DeleteWhenThreadEnds drops the
 * owner's.
 */
#include "runtime/Runnable.h"

CRunnable::CRunnable() : m_hThread(NULL), m_dwThreadId(0) {}

CRunnable::~CRunnable() = default;

// Structured exceptions (access violations) are not caught per thread on this
// platform; what can escape Run is a C++ exception.
DWORD CRunnable::ThreadProc() {
    try {
        return Run();
    } catch (...) {
        EXCEPTION_RECORD record{};
        record.ExceptionCode = CPP_EXCEPTION_CODE;
        EXCEPTION_POINTERS pointers{&record, NULL};
        if (OnThreadException(CPP_EXCEPTION_CODE, &pointers) != EXCEPTION_EXECUTE_HANDLER)
            throw;
        return OnThreadExit(CPP_EXCEPTION_CODE);
    }
}

LONG CRunnable::OnThreadException(DWORD, EXCEPTION_POINTERS*) {
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD CRunnable::OnThreadExit(DWORD dwExceptionCode) {
    return dwExceptionCode;
}

bool CRunnable::IsCurrentThread() const {
    return m_dwThreadId != 0 && m_dwThreadId == GetCurrentThreadId();
}

void CRunnable::DeleteWhenThreadEnds() {
    Unhold();
}

void CRunnable::Unhold() {
    // With an owner and one running thread the count is 2: the first to let go leaves 1, the
    // second deletes. No member may be touched after this call.
    if (--m_nHolds == 0)
        delete this;
}

unsigned __stdcall CRunnable::ThreadStart(void* pRunnable) {
    auto* runnable = static_cast<CRunnable*>(pRunnable);
    runnable->m_bEntered = true;
    // Kept in a local because Unhold may delete the object.
    const DWORD dwExitCode = runnable->ThreadProc();
    runnable->Unhold();
    return dwExitCode;
}
