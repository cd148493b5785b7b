/*
 * Ties a platform critical section to the lifetime of a C++ object.
 */
#include "runtime/CritSec.h"

CCritSec::CCritSec() {
    InitializeCriticalSection(&m_cs);
}

CCritSec::~CCritSec() {
    DeleteCriticalSection(&m_cs);
}

void CCritSec::Lock() {
    EnterCriticalSection(&m_cs);
}

void CCritSec::Unlock() {
    LeaveCriticalSection(&m_cs);
}
