/*
 * Enters a critical section, raw or wrapped in CCritSec, on construction and leaves it on
 * destruction, choosing the kind by which pointer is set.
 */
#include "runtime/ScopedLock.h"

CScopedLock::CScopedLock(CRITICAL_SECTION* pCriticalSection)
    : m_pCriticalSection(pCriticalSection), m_pCritSec(NULL) {
    EnterCriticalSection(m_pCriticalSection);
}

CScopedLock::CScopedLock(CCritSec& critSec) : m_pCriticalSection(NULL), m_pCritSec(&critSec) {
    m_pCritSec->Lock();
}

CScopedLock::~CScopedLock() {
    if (m_pCriticalSection)
        LeaveCriticalSection(m_pCriticalSection);
    else
        m_pCritSec->Unlock();
}
