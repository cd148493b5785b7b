// Cooperative TerminateThread: the marked thread's blocking calls fail at
// once, it unwinds by itself, and its handle is signalled at its real end
// with the code TerminateThread gave.

#include "kernel/termination.h"
#include "kernel/tests/start_thread.h"

#include "tests/support/vxtest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <unistd.h>

namespace {

using kerneltest::ExitCodeOf;
using kerneltest::kLongWait;
using kerneltest::StartThread;

// Runs blocking on a new thread, terminates it once it is blocked, and returns
// what blocking returned (the thread's own result, not its exit code).
template <class Blocking> DWORD TerminateWhileBlocked(Blocking blocking) {
    std::promise<DWORD> returned;
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD threadId = 0;
    HANDLE thread = StartThread(
        [&] {
            SetEvent(started);
            returned.set_value(blocking());
            return 0u;
        },
        0, &threadId);
    EXPECT_EQ(WaitForSingleObject(started, kLongWait), WAIT_OBJECT_0);
    EXPECT_TRUE(vxtest::WaitUntilBlocked(threadId));
    EXPECT_TRUE(TerminateThread(thread, 0xC0DE));
    EXPECT_EQ(WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(thread), 0xC0DEu);
    CloseHandle(thread);
    CloseHandle(started);
    return returned.get_future().get();
}

TEST(Terminate, EndsAnInfiniteWait) {
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const DWORD result = TerminateWhileBlocked([&] {
        const DWORD wait = WaitForSingleObject(never, INFINITE);
        return wait == WAIT_FAILED ? GetLastError() : 1u;
    });
    EXPECT_EQ(result, platform::kThreadTerminatedError);
    CloseHandle(never);
}

TEST(Terminate, EndsASleep) {
    const DWORD result = TerminateWhileBlocked([] {
        Sleep(INFINITE);
        return 5u;
    });
    EXPECT_EQ(result, 5u);
}

TEST(Terminate, EndsAPollThroughTheHook) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const DWORD result = TerminateWhileBlocked([&] {
        pollfd readable{pipeFds[0], POLLIN, 0};
        const int ready = platform::PollUnlessTerminated(&readable, 1, -1);
        return ready < 0 && errno == ECANCELED ? 1u : 2u;
    });
    EXPECT_EQ(result, 1u);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(Terminate, EveryLaterWaitFailsAtOnceAndTheHandleWaitsForTheRealEnd) {
    HANDLE set = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    std::promise<void> running;
    std::promise<void> terminated;
    std::promise<void> finish;
    std::promise<DWORD> checks;
    HANDLE thread = StartThread([&] {
        running.set_value();
        terminated.get_future().wait();
        DWORD failures = 0;
        // Even an object that is signalled is not taken any more.
        failures += WaitForSingleObject(set, 0) == WAIT_FAILED;
        failures += WaitForMultipleObjects(1, &set, TRUE, INFINITE) == WAIT_FAILED;
        failures += platform::CurrentThreadTerminated();
        pollfd termination{platform::CurrentThreadTerminationFd(), POLLIN, 0};
        failures += ::poll(&termination, 1, 0) == 1;
        checks.set_value(failures);
        // Unwinding takes as long as it takes; the handle must not be
        // signalled before.
        finish.get_future().wait();
        return 1u;
    });
    // A thread terminated before it starts never runs; this one is running.
    running.get_future().wait();
    ASSERT_TRUE(TerminateThread(thread, 77));
    terminated.set_value();
    EXPECT_EQ(checks.get_future().get(), 4u);
    EXPECT_EQ(WaitForSingleObject(thread, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(ExitCodeOf(thread), static_cast<DWORD>(STILL_ACTIVE));
    finish.set_value();
    ASSERT_EQ(WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(thread), 77u);
    CloseHandle(thread);
    CloseHandle(set);
}

// A terminated thread that stops its own workers must still wait out their
// real end before it frees what they use.
TEST(Terminate, TerminatedThreadCanStillWaitOutAnotherThreadsEnd) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    HANDLE worker = StartThread([released] {
        released.wait();
        return 4u;
    });
    std::promise<void> running;
    std::promise<void> terminated;
    std::promise<DWORD> seen;
    HANDLE stopper = StartThread([&] {
        running.set_value();
        terminated.get_future().wait();
        const bool failed = WaitForSingleObject(worker, INFINITE) == WAIT_FAILED;
        DWORD code = 0;
        const bool ended = VxWaitForThreadEnd(worker) && GetExitCodeThread(worker, &code);
        seen.set_value(failed && ended ? code : 0xBAD);
        return 0u;
    });
    running.get_future().wait();
    ASSERT_TRUE(TerminateThread(stopper, 1));
    terminated.set_value();
    EXPECT_EQ(WaitForSingleObject(stopper, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    release.set_value();
    EXPECT_EQ(seen.get_future().get(), 4u);
    ASSERT_EQ(WaitForSingleObject(stopper, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(stopper), 1u);

    SetLastError(0);
    EXPECT_FALSE(VxWaitForThreadEnd(GetCurrentThread()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_FALSE(VxWaitForThreadEnd(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
    CloseHandle(stopper);
    CloseHandle(worker);
}

TEST(Terminate, OnlyTheMarkedThreadIsAffected) {
    EXPECT_FALSE(platform::CurrentThreadTerminated());
    HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    pollfd termination{platform::CurrentThreadTerminationFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&termination, 1, 0), 0);
    CloseHandle(event);
}

} // namespace
