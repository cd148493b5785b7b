#pragma once

#include "kernel/shared_record.h"

#include <platform/types.h>

#include <sys/types.h>

namespace platform {

// This process's id, read once and again in a child of fork: glibc's getpid()
// is a system call each time, and the platform asks on every registry read
// and every message posted.
pid_t CurrentPid();

// This process as an owner, with the thread tid (0: the process as a whole).
OwnerId ProcessOwner(DWORD tid = 0);

// False once the owner's process has ended (a zombie counts as ended) or its
// id belongs to a later process.
bool ProcessAlive(const OwnerId& owner);

} // namespace platform
