/*
 * Keeps the owner as a thread id under a mutex, with a condition variable for waiters. Each round
 * of Acquire waits briefly for a free lock, then looks at the stop event and last at the time
 * bound. Each successful Acquire needs one Release on the same thread; only the outermost frees
 * the lock.
 */
#include "client/proxy/LoginLock.h"

#include "comm/EPLogin.h"

#include <algorithm>
#include <chrono>

namespace {

// How long a waiter for the lock goes without looking at its stop event.
constexpr DWORD kLookAgainMs = 10;

} // namespace

CLoginLock& CLoginLock::Instance() {
    static CLoginLock lock;
    return lock;
}

CLoginLock::CLoginLock() : m_hNeverSet(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CLoginLock::~CLoginLock() {
    if (m_hNeverSet)
        CloseHandle(m_hNeverSet);
}

HRESULT CLoginLock::Acquire(HANDLE hStopEvent, DWORD dwTimeout) {
    if (!m_hNeverSet)
        return E_OUTOFMEMORY;
    const DWORD dwSelf = GetCurrentThreadId();
    const DWORD dwStart = GetTickCount();
    std::unique_lock lock(m_mutex);
    // A nested take only counts up, so it neither waits nor looks at the stop event.
    if (m_dwOwner == dwSelf) {
        ++m_cRecursion;
        return S_OK;
    }
    for (;;) {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const DWORD dwWaited = GetTickCount() - dwStart;
        const DWORD dwLeft =
            dwTimeout == INFINITE ? kLookAgainMs : (dwWaited >= dwTimeout ? 0 : dwTimeout - dwWaited);
        // The condition is tested even when no time is left, so a free lock is taken with a
        // timeout of 0. The mutex is held from that test until the owner is set, so no other
        // thread gets in between.
        if (m_released.wait_for(lock, std::chrono::milliseconds(std::min(dwLeft, kLookAgainMs)),
                                [&] { return m_dwOwner == 0; })) {
            m_dwOwner = dwSelf;
            return S_OK;
        }
        // The mutex is given up during the checks, so the holder can release meanwhile and the
        // error returns leave it unlocked.
        lock.unlock();
        const DWORD dwLook = WaitForSingleObject(hStopEvent ? hStopEvent : m_hNeverSet, 0);
        if (dwLook == WAIT_OBJECT_0)
            return VP_E_LOGIN_CANCELLED;
        if (dwLook != WAIT_TIMEOUT) {
            const DWORD dwError = GetLastError();
            return dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
        }
        if (dwTimeout != INFINITE && GetTickCount() - dwStart >= dwTimeout)
            return VP_E_LOGIN_LOCK_TIMEOUT;
        lock.lock();
    }
}

void CLoginLock::Release() {
    {
        const std::lock_guard lock(m_mutex);
        // A call from a thread that does not hold the lock changes nothing.
        if (m_dwOwner != GetCurrentThreadId())
            return;
        if (m_cRecursion > 0) {
            --m_cRecursion;
            return;
        }
        m_dwOwner = 0;
    }
    // Notified outside the mutex, so the woken waiter need not block on it.
    m_released.notify_one();
}
