#pragma once

#include <platform/kernel.h>

// An owning critical section, recursive for its owner thread. Take it through
// a CScopedLock so that an exception releases it.
class CCritSec {
public:
    CCritSec();
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;
    virtual ~CCritSec();

    void Lock();
    void Unlock();

private:
    CRITICAL_SECTION m_cs;
};
