#include "client/proxy/LoginLock.h"

#include "comm/EPLogin.h"

CLoginLock& CLoginLock::Instance() {
    static CLoginLock lock;
    return lock;
}

CLoginLock::CLoginLock() : m_hMutex(CreateMutexA(nullptr, FALSE, nullptr)) {}

CLoginLock::~CLoginLock() {
    if (m_hMutex)
        CloseHandle(m_hMutex);
}

HRESULT CLoginLock::Acquire(HANDLE hStopEvent, DWORD dwTimeout) {
    if (!m_hMutex)
        return E_OUTOFMEMORY;
    const HANDLE handles[] = {m_hMutex, hStopEvent};
    switch (WaitForMultipleObjects(hStopEvent ? 2 : 1, handles, FALSE, dwTimeout)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED_0: // a holder whose thread ended: the lock is ours now
        return S_OK;
    case WAIT_OBJECT_0 + 1:
        return VP_E_LOGIN_CANCELLED;
    case WAIT_TIMEOUT:
        return VP_E_LOGIN_LOCK_TIMEOUT;
    default: {
        const DWORD dwError = GetLastError();
        return dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
    }
    }
}

void CLoginLock::Release() {
    ReleaseMutex(m_hMutex);
}
