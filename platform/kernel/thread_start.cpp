// CreateThread and _beginthreadex: a detached POSIX thread, new or idle,
// runs the start routine with its Thread record adopted, and ends the record
// with the routine's result (or the exit code that TerminateThread gave).

#include "kernel/handle_table.h"
#include "kernel/idle_threads.h"
#include "kernel/kernel_lock.h"
#include "kernel/thread.h"
#include "kernel/thread_end.h"

#include <platform/kernel.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <functional>
#include <pthread.h>

namespace platform {
namespace {

// Smaller stacks than this are raised to it: the platform's own stack sizes
// were chosen for another ABI, and sanitizers need room.
constexpr size_t kMinimumStackSize = 1024 * 1024;

// A new POSIX thread's first work.
struct StartBlock {
    std::unique_ptr<ThreadWork> work;
    // Set once the creator has read the thread's id from its POSIX handle,
    // which must stay valid until then.
    std::atomic<bool> idKnown{false};
    // Only such threads are reused: a caller that asks for a stack size gets it.
    bool defaultStack = false;
};

// The kernel's id of a thread just made, without waiting for it to run:
// glibc has it from clone() before pthread_create returns, and builds the
// thread's CPU-time clock id from it in the kernel's encoding (the id's
// complement shifted left by 3, with the per-thread and scheduler-clock bits
// 6 below). 0 when the clock id is not of that form.
DWORD KernelThreadId(pthread_t thread) {
    constexpr clockid_t kPerThreadSchedulerClock = 6;
    clockid_t clock = 0;
    if (pthread_getcpuclockid(thread, &clock) != 0 || (clock & 7) != kPerThreadSchedulerClock)
        return 0;
    return static_cast<DWORD>(~(clock >> 3));
}

// One platform thread: its record adopted, the routine run unless the thread
// was terminated first, and the record ended with the routine's result.
void RunPlatformThread(std::unique_ptr<ThreadWork> work) {
    const auto thread = work->thread;
    AdoptCurrentThread(thread);
    bool run;
    {
        KernelLock lock(KernelMutex());
        thread->ParkWhileSuspended(lock);
        run = !thread->Terminated();
    }
    const DWORD exitCode = run ? work->routine() : 0;
    work.reset();
    KernelLock lock(KernelMutex());
    thread->End(exitCode);
}

// Runs platform threads in turn: a thread started with the default stack
// waits among the idle ones for the next after each.
void* ThreadMain(void* argument) {
    std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(argument));
    start->idKnown.wait(false);
    std::unique_ptr<ThreadWork> work = std::move(start->work);
    const bool reusable = start->defaultStack;
    start.reset();
    while (work) {
        RunPlatformThread(std::move(work));
        if (!reusable)
            break;
        DropThreadState();
        SetLastError(ERROR_SUCCESS);
        work = IdleThreads::Instance().WaitForNext();
    }
    return nullptr;
}

// Starts a thread; returns its handle and id, or null with the last error set.
// The caller goes on as soon as the thread exists: a thread per accepted
// connection must not cost the accepting thread a wait for the new one to be
// scheduled.
HANDLE StartThread(size_t stackSize, std::function<DWORD()> routine, DWORD flags, DWORD* id) {
    auto thread = std::make_shared<Thread>((flags & CREATE_SUSPENDED) ? 1 : 0);
    auto work = std::make_unique<ThreadWork>();
    work->thread = thread;
    work->routine = std::move(routine);
    if (stackSize == 0 && IdleThreads::Instance().Hand(work)) {
        if (id)
            *id = thread->Id();
        return InsertHandle(std::move(thread));
    }

    auto start = std::make_unique<StartBlock>();
    start->work = std::move(work);
    start->defaultStack = stackSize == 0;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize)
        pthread_attr_setstacksize(&attributes, std::max(stackSize, kMinimumStackSize));
    pthread_t posixThread;
    const int error = pthread_create(&posixThread, &attributes, ThreadMain, start.get());
    pthread_attr_destroy(&attributes);
    if (error) {
        errno = error;
        SetLastError(error == EAGAIN || error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    StartBlock& started = *start.release(); // now owned by the thread
    const DWORD threadId = KernelThreadId(posixThread);
    thread->SetId(threadId);
    if (threadId == 0) {
        // Only on a C library that builds clock ids otherwise: the thread
        // ends at once, having run nothing.
        KernelLock lock(KernelMutex());
        thread->Terminate(0);
    }
    started.idKnown = true;
    started.idKnown.notify_one();
    if (threadId == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (id)
        *id = thread->Id();
    return InsertHandle(std::move(thread));
}

} // namespace
} // namespace platform

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    return platform::StartThread(
        dwStackSize, [=] { return lpStartAddress(lpParameter); }, dwCreationFlags, lpThreadId);
}

uintptr_t _beginthreadex(void*, unsigned stack_size, unsigned(__stdcall* start_address)(void*), void* arglist,
                         unsigned initflag, unsigned* thrdaddr) {
    if (!start_address) {
        errno = EINVAL;
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD id = 0;
    HANDLE handle = platform::StartThread(
        stack_size, [=] { return static_cast<DWORD>(start_address(arglist)); }, initflag, &id);
    if (handle && thrdaddr)
        *thrdaddr = id;
    return reinterpret_cast<uintptr_t>(handle);
}
