// The calls on a running thread: suspension, termination, exit code, id,
// priority, and Sleep.

#include "kernel/handle_table.h"
#include "kernel/kernel_lock.h"
#include "kernel/thread.h"
#include "kernel/wait_engine.h"

#include <platform/kernel.h>

#include <sched.h>
#include <unistd.h>

using platform::KernelLock;
using platform::KernelMutex;
using platform::Thread;

namespace {

constexpr DWORD kFailedCount = static_cast<DWORD>(-1);

bool IsValidPriority(int priority) {
    return priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL ||
           (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST);
}

} // namespace

DWORD SuspendThread(HANDLE hThread) {
    auto thread = platform::ReferenceHandleAs<Thread>(hThread);
    if (!thread)
        return kFailedCount;
    KernelLock lock(KernelMutex());
    if (thread->Ended()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return kFailedCount;
    }
    if (thread->SuspendCount() >= MAXIMUM_SUSPEND_COUNT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFailedCount;
    }
    const DWORD previous = thread->Suspend();
    // A thread that suspends itself stops here and now.
    if (thread.get() == &platform::CurrentThread())
        thread->ParkWhileSuspended(lock);
    return previous;
}

DWORD ResumeThread(HANDLE hThread) {
    auto thread = platform::ReferenceHandleAs<Thread>(hThread);
    if (!thread)
        return kFailedCount;
    KernelLock lock(KernelMutex());
    return thread->Resume();
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode) {
    auto thread = platform::ReferenceHandleAs<Thread>(hThread);
    if (!thread)
        return FALSE;
    KernelLock lock(KernelMutex());
    thread->Terminate(dwExitCode);
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = platform::ReferenceHandleAs<Thread>(hThread);
    if (!thread)
        return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    KernelLock lock(KernelMutex());
    *lpExitCode = thread->ExitCode();
    return TRUE;
}

BOOL VxWaitForThreadEnd(HANDLE hThread) {
    auto thread = platform::ReferenceHandleAs<Thread>(hThread);
    if (!thread)
        return FALSE;
    if (thread == platform::CurrentThreadRef()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const platform::WaitableRef objects[] = {std::move(thread)};
    return platform::WaitForObjects(objects, false, INFINITE, platform::WaitMode::IgnoreTermination) ==
           WAIT_OBJECT_0;
}

DWORD GetThreadId(HANDLE hThread) {
    auto thread = platform::ReferenceHandleAs<Thread>(hThread);
    return thread ? thread->Id() : 0;
}

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(::gettid());
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(::getpid());
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    auto thread = platform::ReferenceHandleAs<Thread>(hThread);
    if (!thread)
        return FALSE;
    if (!IsValidPriority(nPriority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    KernelLock lock(KernelMutex());
    thread->SetPriority(nPriority);
    return TRUE;
}

int GetThreadPriority(HANDLE hThread) {
    auto thread = platform::ReferenceHandleAs<Thread>(hThread);
    if (!thread)
        return THREAD_PRIORITY_ERROR_RETURN;
    KernelLock lock(KernelMutex());
    return thread->Priority();
}

void Sleep(DWORD dwMilliseconds) {
    using Clock = Thread::Clock;
    const auto self = platform::CurrentThreadRef();
    if (dwMilliseconds == 0) {
        ::sched_yield();
        return;
    }
    std::optional<Clock::time_point> deadline;
    if (dwMilliseconds != INFINITE)
        deadline = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    KernelLock lock(KernelMutex());
    for (;;) {
        self->ParkWhileSuspended(lock);
        if (self->Terminated() || (deadline && Clock::now() >= *deadline))
            return;
        self->Park(lock, deadline);
    }
}
