/*
 * Holds a named mutex for the lifetime of the object, so a step creates it before its first
 * registry read.
 */
#include "panel/reconfig/PortMappingLock.h"

#include <platform/kernel.h>

namespace {

constexpr const char* kMutexName = "_VLXPORTMAPPING_MUTEX";

} // namespace

CPortMappingLock::CPortMappingLock() : m_hMutex(CreateMutexA(nullptr, FALSE, kMutexName)) {
    if (!m_hMutex)
        return;
    const DWORD dwWait = WaitForSingleObject(m_hMutex, INFINITE);
    // An abandoned mutex is owned as well and must be released.
    m_bOwned = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
}

CPortMappingLock::~CPortMappingLock() {
    if (m_bOwned)
        ReleaseMutex(m_hMutex);
    if (m_hMutex)
        CloseHandle(m_hMutex);
}
