// The calls on a running thread: suspension, termination, exit code, id,
// priority, and Sleep.

#include "kernel/handle_table.h"
#include "kernel/kernel_lock.h"
#include "kernel/process_identity.h"
#include "kernel/thread.h"
#include "kernel/wait_engine.h"

#include <platform/kernel.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

using platform::KernelLock;
using platform::KernelMutex;
using platform::Thread;

namespace {

constexpr DWORD kFailedCount = static_cast<DWORD>(-1);

template <class Result> Result Fail(DWORD error, Result result) {
    SetLastError(error);
    return result;
}

// Runs action(thread, lock) on the thread behind handle with the kernel lock
// held; failed (ERROR_INVALID_HANDLE set) when the handle is not a thread.
template <class Result, class Action> Result OnThread(HANDLE handle, Result failed, Action action) {
    auto thread = platform::ReferenceHandleAs<Thread>(handle);
    if (!thread)
        return failed;
    KernelLock lock(KernelMutex());
    return action(*thread, lock);
}

bool IsValidPriority(int priority) {
    return priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL ||
           (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST);
}

} // namespace

DWORD SuspendThread(HANDLE hThread) {
    return OnThread(hThread, kFailedCount, [](Thread& thread, KernelLock& lock) {
        if (thread.Ended())
            return Fail(ERROR_ACCESS_DENIED, kFailedCount);
        if (thread.SuspendCount() >= MAXIMUM_SUSPEND_COUNT)
            return Fail(ERROR_INVALID_PARAMETER, kFailedCount);
        const DWORD previous = thread.Suspend();
        // A thread that suspends itself stops here and now.
        if (&thread == &platform::CurrentThread())
            thread.ParkWhileSuspended(lock);
        return previous;
    });
}

DWORD ResumeThread(HANDLE hThread) {
    return OnThread(hThread, kFailedCount, [](Thread& thread, KernelLock&) { return thread.Resume(); });
}

BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode) {
    return OnThread(hThread, FALSE, [dwExitCode](Thread& thread, KernelLock&) {
        thread.Terminate(dwExitCode);
        return TRUE;
    });
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    return OnThread(hThread, FALSE, [lpExitCode](Thread& thread, KernelLock&) {
        if (!lpExitCode)
            return Fail(ERROR_NOACCESS, FALSE);
        *lpExitCode = thread.ExitCode();
        return TRUE;
    });
}

BOOL VxWaitForThreadEnd(HANDLE hThread) {
    auto thread = platform::ReferenceHandleAs<Thread>(hThread);
    if (!thread)
        return FALSE;
    if (thread == platform::CurrentThreadRef())
        return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const platform::WaitableRef objects[] = {std::move(thread)};
    return platform::WaitForObjects(objects, false, INFINITE, platform::WaitMode::IgnoreTermination) ==
           WAIT_OBJECT_0;
}

DWORD GetThreadId(HANDLE hThread) {
    auto thread = platform::ReferenceHandleAs<Thread>(hThread);
    return thread ? thread->Id() : 0;
}

namespace {

// The calling thread's kernel id, read once: gettid() is a system call each
// time, and the platform asks on every message and window call. A child of
// fork runs on its forking thread under another id.
thread_local DWORD t_threadId = 0;
[[maybe_unused]] const int kForgetThreadIdInChild = pthread_atfork(nullptr, nullptr, [] { t_threadId = 0; });

} // namespace

DWORD GetCurrentThreadId() {
    if (t_threadId == 0)
        t_threadId = static_cast<DWORD>(::gettid());
    return t_threadId;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(platform::CurrentPid());
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    return OnThread(hThread, FALSE, [nPriority](Thread& thread, KernelLock&) {
        if (!IsValidPriority(nPriority))
            return Fail(ERROR_INVALID_PARAMETER, FALSE);
        thread.SetPriority(nPriority);
        return TRUE;
    });
}

int GetThreadPriority(HANDLE hThread) {
    return OnThread(hThread, THREAD_PRIORITY_ERROR_RETURN,
                    [](Thread& thread, KernelLock&) { return thread.Priority(); });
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
