#pragma once

// The lock around every change of the port mapping in the registry: the
// machine-wide slot mask and the user's tables are read, changed and written
// by one port manager at a time, so that two managers (the programs page and
// the uninstall, in one process or two) never hand out one slot twice or
// write over each other's entries. It is the named mutex
// "_VLXPORTMAPPING_MUTEX"; a holder that dies abandons it and the next
// waiter takes it. Held only for the registry reads and writes of one step.

#include <platform/types.h>

class CPortMappingLock {
public:
    // Waits for the mutex. When it cannot be made, the step runs without it.
    CPortMappingLock();
    ~CPortMappingLock();
    CPortMappingLock(const CPortMappingLock&) = delete;
    CPortMappingLock& operator=(const CPortMappingLock&) = delete;

private:
    HANDLE m_hMutex = nullptr;
    bool m_bOwned = false;
};
