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

#include <condition_variable>
#include <mutex>

// The wait for the lock ran out.
inline constexpr HRESULT VP_E_LOGIN_LOCK_TIMEOUT = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

class CLoginLock {
public:
    // The process's lock.
    static CLoginLock& Instance();

    // S_OK with the lock taken (recursively for a thread that holds it; a
    // free lock is taken whatever else holds); while it waits:
    // VP_E_LOGIN_CANCELLED once hStopEvent (may be null) is set,
    // VP_E_LOGIN_LOCK_TIMEOUT when dwTimeout ms pass, else the failure of the
    // platform's wait (a terminated thread's). The stop event and termination
    // are seen within 10 ms.
    HRESULT Acquire(HANDLE hStopEvent, DWORD dwTimeout);
    void Release();

private:
    CLoginLock();
    ~CLoginLock();

    // Every worker takes the lock twice per connection: a free lock is taken
    // in user space, and a taken one is waited for there too, in slices
    // between which the stop event and the thread's termination are looked at.
    std::mutex m_mutex;
    std::condition_variable m_released;
    DWORD m_dwOwner = 0;    // the holder's thread id, 0 when free
    DWORD m_cRecursion = 0; // the holder's extra takes
    // Never set: a wait of no time on it fails only for a terminated thread.
    HANDLE m_hNeverSet;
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
