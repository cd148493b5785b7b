#pragma once

// The one wait engine behind WaitForSingleObject and WaitForMultipleObjects,
// open to other areas for waits on objects that have no handle (a thread's
// message queue in MsgWaitForMultipleObjects: resolve the handles with
// ReferenceWaitables, append the queue's Waitable, call WaitForObjects).

#include "kernel/waitable.h"

#include <platform/types.h>

#include <chrono>
#include <memory>
#include <span>
#include <vector>

namespace platform {

using WaitableRef = std::shared_ptr<Waitable>;

enum class WaitMode {
    // A terminated calling thread fails the wait (every wait of the platform).
    FailWhenTerminated,
    // Waits on regardless: only for waiting out another thread's real end.
    IgnoreTermination,
};

// How often objects that ask for polling (named objects) are checked again.
inline constexpr std::chrono::milliseconds kWaitPollInterval{10};

// Waits until one of objects (waitAll false: the lowest signalled index wins
// and only that object is taken) or all of them at once (waitAll true) are
// signalled, for at most milliseconds (INFINITE: no limit). Returns
// WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT, or WAIT_FAILED with the
// last error set: ERROR_INVALID_PARAMETER (an object twice in a wait-all),
// kThreadTerminatedError (termination.h) when the calling thread is terminated.
// No limit on the number of objects here; the callers keep theirs. A suspended
// calling thread stays parked here until resumed.
VXAPI DWORD WaitForObjects(std::span<const WaitableRef> objects, bool waitAll, DWORD milliseconds,
                           WaitMode mode = WaitMode::FailWhenTerminated);

// The waitable objects behind handles, appended to out; false with
// ERROR_INVALID_HANDLE when one is not a waitable object.
VXAPI bool ReferenceWaitables(const HANDLE* handles, DWORD count, std::vector<WaitableRef>& out);

} // namespace platform
