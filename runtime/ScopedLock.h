#pragma once

#include "runtime/CritSec.h"

// Holds a critical section for the life of a stack object.
class CScopedLock {
public:
    explicit CScopedLock(CRITICAL_SECTION* pCriticalSection);
    explicit CScopedLock(CCritSec& critSec);
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;
    ~CScopedLock();

private:
    // Exactly one is set.
    CRITICAL_SECTION* m_pCriticalSection;
    CCritSec* m_pCritSec;
};
