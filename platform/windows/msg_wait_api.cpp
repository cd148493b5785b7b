// Waiting for kernel objects and the calling thread's messages at once.

#include "kernel/wait_engine.h"
#include "windows/thread_queues.h"

#include <platform/kernel.h>
#include <platform/windows.h>

#include <algorithm>
#include <climits>

using namespace platform;

namespace {

using Clock = MessageQueue::Clock;

// Milliseconds until a point in time, rounded up so that a wait never ends
// before it.
DWORD MillisecondsUntil(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<int64_t>(left, 0, INFINITE - 1));
}

} // namespace

// The handles come first, so a signalled handle wins over waiting input. A
// timer cannot set an event, so the wait is cut into slices that end when the
// next timer falls due.
DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                DWORD dwWakeMask) {
    if (nCount >= MAXIMUM_WAIT_OBJECTS || (nCount && !pHandles) || fWaitAll) {
        SetLastError(fWaitAll ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<WaitableRef> objects;
    if (!ReferenceWaitables(pHandles, nCount, objects))
        return WAIT_FAILED;
    const auto queue = ThreadQueues::Instance().Current();
    if (dwWakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE))
        objects.push_back(queue->PostedEvent());
    if (dwWakeMask & QS_SENDMESSAGE)
        objects.push_back(queue->SentEvent());
    const bool timers = dwWakeMask & QS_TIMER;
    const auto deadline = dwMilliseconds == INFINITE
                              ? std::nullopt
                              : std::optional(Clock::now() + std::chrono::milliseconds(dwMilliseconds));
    const DWORD input = WAIT_OBJECT_0 + nCount;
    for (;;) {
        std::optional<Clock::time_point> sliceEnd = deadline;
        if (const auto due = timers ? queue->NextTimerDue({}) : std::nullopt;
            due && (!sliceEnd || *due < *sliceEnd))
            sliceEnd = due;
        const DWORD result =
            WaitForObjects(objects, false, sliceEnd ? MillisecondsUntil(*sliceEnd) : INFINITE);
        if (result == WAIT_FAILED || result < input ||
            (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + nCount))
            return result;
        if (result != WAIT_TIMEOUT)
            return input; // one of the queue's events
        if (timers && (queue->Status() & QS_TIMER))
            return input;
        if (deadline && Clock::now() >= *deadline)
            return WAIT_TIMEOUT;
    }
}
