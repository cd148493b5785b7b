#pragma once

// VxPanel's lock count: one per live object and one per LockServer(TRUE) of
// its class factory. DllCanUnloadNow answers S_OK only at 0.

#include <platform/types.h>

void LockModule();
void UnlockModule();
LONG ModuleLockCount();
