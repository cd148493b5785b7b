#pragma once

// The process-wide login lock of the local proxy: held by a connection worker
// from the start of its login to its end, and around the release of a
// channel, so that one worker at a time sets up or takes down a link or a
// channel (the server connections take no lock of their own around them).
//
// The lock can be waited for: a worker that waits behind another's login (a
// prompt the user has not answered, a server that does not reply) gives way
// to its own stop event and to a time bound, so a stop of the proxy never
// waits for a login and no caller waits without end.

#include <platform/errors.h>
#include <platform/kernel.h>

// The wait for the lock ran out.
inline constexpr HRESULT VP_E_LOGIN_LOCK_TIMEOUT = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

class CLoginLock {
public:
    // The process's lock.
    static CLoginLock& Instance();

    // S_OK with the lock taken (recursively for a thread that holds it);
    // VP_E_LOGIN_CANCELLED when hStopEvent (may be null) is set first;
    // VP_E_LOGIN_LOCK_TIMEOUT when dwTimeout ms pass; else the failure of
    // the wait (a terminated thread's wait fails at once).
    HRESULT Acquire(HANDLE hStopEvent, DWORD dwTimeout);
    void Release();

private:
    CLoginLock();
    ~CLoginLock();

    HANDLE m_hMutex;
};

// Holds the login lock for a scope when it could be taken.
class CLoginLockHold {
public:
    CLoginLockHold(HANDLE hStopEvent, DWORD dwTimeout)
        : m_hr(CLoginLock::Instance().Acquire(hStopEvent, dwTimeout)) {}
    ~CLoginLockHold() {
        if (SUCCEEDED(m_hr))
            CLoginLock::Instance().Release();
    }
    CLoginLockHold(const CLoginLockHold&) = delete;
    CLoginLockHold& operator=(const CLoginLockHold&) = delete;

    // S_OK when held, else why not.
    HRESULT Result() const { return m_hr; }

private:
    const HRESULT m_hr;
};
