// Window timers and thread timers. A timer belongs to the thread that set it
// and produces WM_TIMER only while that thread takes messages.

#include "windows/thread_queues.h"
#include "windows/window_info.h"

#include <platform/kernel.h>
#include <platform/windows.h>

#include <algorithm>
#include <atomic>

using namespace platform;

namespace {

// Thread timers get identifiers unique in the process, so that KillTimer
// finds them from any thread.
UINT_PTR NewThreadTimerId() {
    static std::atomic<UINT_PTR> next{0x7FF0};
    UINT_PTR id;
    do
        id = ++next;
    while (id == 0);
    return id;
}

} // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    const UINT interval = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const auto queue = ThreadQueues::Instance().Current();
    if (!hWnd) {
        const UINT_PTR id =
            nIDEvent && queue->HasTimer(nullptr, nIDEvent, nullptr) ? nIDEvent : NewThreadTimerId();
        queue->SetTimer(nullptr, id, interval, lpTimerFunc);
        return id;
    }
    const auto window = LocalWindow(hWnd);
    if (!window)
        return 0;
    if (window->ThreadId() != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    queue->SetTimer(hWnd, nIDEvent, interval, lpTimerFunc);
    return nIDEvent ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    if (hWnd) {
        const auto window = LocalWindow(hWnd);
        const auto queue = window ? window->Queue() : nullptr;
        return queue && queue->KillTimer(hWnd, uIDEvent);
    }
    // A thread timer may be killed from another thread of the process, e.g.
    // by a module's clean-up at its unloading.
    for (const auto& queue : ThreadQueues::Instance().All())
        if (queue->KillTimer(nullptr, uIDEvent))
            return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
