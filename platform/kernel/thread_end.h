#pragma once

// State that an area keeps in a thread's own storage (thread_local) belongs to
// the platform thread, which CreateThread started. A POSIX thread may run
// several platform threads in turn (idle_threads.h), so such state must not
// pass from one to the next: the area registers how to drop it, and each
// reused POSIX thread runs every registered hook after a platform thread's
// end, before it takes the next one. On a POSIX thread's own end the area's
// thread_local destructors do that work as before.

#include <platform/types.h>

namespace platform {

// Registers drop for the life of the process; made as a static object of the
// area's source file.
class VXAPI ThreadEndHook {
public:
    explicit ThreadEndHook(void (*drop)());
};

// Runs every registered hook on the calling thread.
void DropThreadState();

} // namespace platform
