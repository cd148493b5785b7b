/*
 * Keeps the count in one atomic, so threads can change it concurrently.
 */
#include "panel/module/ModuleLock.h"

#include <atomic>

namespace {
std::atomic<LONG> g_lLocks = 0;
}

void LockModule() {
    ++g_lLocks;
}

void UnlockModule() {
    --g_lLocks;
}

LONG ModuleLockCount() {
    return g_lLocks;
}
