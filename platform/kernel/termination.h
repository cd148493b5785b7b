#pragma once

// Cooperative thread termination, for every area with blocking calls.
// TerminateThread only marks a thread; from then on each blocking call of the
// platform layer on that thread must fail at once, so that the thread unwinds
// through its own error paths to its real end. Waits and Sleep do this here;
// an area that blocks elsewhere (poll on sockets, a name look-up) checks
// CurrentThreadTerminated before blocking and wakes through
// CurrentThreadTerminationFd, or simply blocks in PollUnlessTerminated.

#include <platform/errors.h>

#include <poll.h>

namespace platform {

// The last error of a wait that fails because the calling thread is
// terminated. Socket calls report WSAEINTR instead.
inline constexpr DWORD kThreadTerminatedError = ERROR_OPERATION_ABORTED;

// True once TerminateThread has marked the calling thread.
VXAPI bool CurrentThreadTerminated();

// A descriptor that becomes readable, and stays so, once the calling thread is
// terminated: add it to poll sets for POLLIN. It belongs to the thread's record
// and stays open until the thread has ended; never read or close it. -1 when
// no descriptor could be made (then rely on CurrentThreadTerminated).
VXAPI int CurrentThreadTerminationFd();

// poll(2) that also returns when the calling thread is terminated, before or
// during the wait: -1 with errno ECANCELED then. Retries after EINTR with the
// time that remains.
VXAPI int PollUnlessTerminated(struct pollfd* fds, nfds_t count, int timeoutMs);

} // namespace platform
