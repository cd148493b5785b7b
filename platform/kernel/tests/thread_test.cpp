// Threads: start forms, suspension, exit codes, ids, priorities, last error,
// reuse of a POSIX thread.

#include "kernel/tests/start_thread.h"
#include "ui/prompt_cancel.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_eventually.h"

#include <platform/com.h>
#include <platform/resources.h>
#include <platform/ui.h>
#include <platform/windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kerneltest::ExitCodeOf;
using kerneltest::kLongWait;
using kerneltest::StartThread;

TEST(Thread, ReportsStillActiveThenItsExitCode) {
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    DWORD idInside = 0;
    HANDLE thread = StartThread(
        [&] {
            idInside = GetCurrentThreadId();
            WaitForSingleObject(release, kLongWait);
            return 0x1234u;
        },
        0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(thread), id);
    EXPECT_EQ(ExitCodeOf(thread), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(release);
    ASSERT_EQ(WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(thread), 0x1234u);
    EXPECT_EQ(idInside, id);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
    CloseHandle(thread);
    CloseHandle(release);
}

unsigned __stdcall CountStarts(void* argument) {
    ++*static_cast<std::atomic<int>*>(argument);
    return 7;
}

TEST(Thread, CrtStartRunsSuspendedUntilResumed) {
    std::atomic<int> starts{0};
    unsigned id = 0;
    const uintptr_t value = _beginthreadex(nullptr, 0, CountStarts, &starts, CREATE_SUSPENDED, &id);
    ASSERT_NE(value, 0u);
    HANDLE thread = reinterpret_cast<HANDLE>(value);
    EXPECT_EQ(GetThreadId(thread), id);

    EXPECT_EQ(WaitForSingleObject(thread, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(starts.load(), 0) << "a suspended thread does not start";
    EXPECT_EQ(SuspendThread(thread), 1u);
    EXPECT_EQ(ResumeThread(thread), 2u);
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(starts.load(), 1);
    EXPECT_EQ(ExitCodeOf(thread), 7u);
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);

    SetLastError(0);
    EXPECT_EQ(ResumeThread(thread), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
}

TEST(Thread, TerminatedBeforeItsStartNeverRuns) {
    std::atomic<int> starts{0};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID argument) -> DWORD {
            ++*static_cast<std::atomic<int>*>(argument);
            return 0;
        },
        &starts, CREATE_SUSPENDED, nullptr);
    ASSERT_TRUE(TerminateThread(thread, 0x55));
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(starts.load(), 0);
    EXPECT_EQ(ExitCodeOf(thread), 0x55u);
    CloseHandle(thread);
}

// Suspension is cooperative: it takes effect at the thread's next wait or Sleep.
TEST(Thread, SuspendedThreadStopsAtItsNextWait) {
    std::atomic<int> rounds{0};
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = StartThread([&] {
        while (WaitForSingleObject(stop, 1) == static_cast<DWORD>(WAIT_TIMEOUT))
            ++rounds;
        return 0u;
    });
    ASSERT_TRUE(vxtest::Eventually([&] { return rounds.load() > 0; }));
    EXPECT_EQ(SuspendThread(thread), 0u);
    // Read at once: the wait in progress may still end and count once more.
    const int parked = rounds.load();
    Sleep(50); // fifty rounds' time, in which a thread that went on would count on
    EXPECT_LE(rounds.load(), parked + 1) << "a suspended thread goes on at most to its next wait";
    SetEvent(stop);
    EXPECT_EQ(WaitForSingleObject(thread, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(stop);
}

TEST(Thread, PriorityIsRememberedAndChecked) {
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = StartThread([&] { return WaitForSingleObject(release, kLongWait); });
    for (int priority : {THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_IDLE, THREAD_PRIORITY_TIME_CRITICAL,
                         THREAD_PRIORITY_LOWEST}) {
        EXPECT_TRUE(SetThreadPriority(thread, priority));
        EXPECT_EQ(GetThreadPriority(thread), priority);
    }
    for (int invalid : {3, -3, 100}) {
        SetLastError(0);
        EXPECT_FALSE(SetThreadPriority(thread, invalid));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(GetThreadPriority(release), THREAD_PRIORITY_ERROR_RETURN);
    SetEvent(release);
    WaitForSingleObject(thread, kLongWait);
    CloseHandle(thread);
    CloseHandle(release);
}

TEST(Thread, LastErrorBelongsToEachThread) {
    SetLastError(11);
    HANDLE thread = StartThread([] {
        const DWORD initial = GetLastError();
        SetLastError(22);
        return initial;
    });
    WaitForSingleObject(thread, kLongWait);
    EXPECT_EQ(ExitCodeOf(thread), 0u);
    EXPECT_EQ(GetLastError(), 11u);
    CloseHandle(thread);
}

TEST(Thread, HandleKeepsTheRecordAfterTheThreadEnds) {
    HANDLE thread = StartThread([] { return 3u; });
    ASSERT_EQ(WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
    HANDLE duplicate = nullptr;
    DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &duplicate, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    CloseHandle(thread);
    EXPECT_EQ(ExitCodeOf(duplicate), 3u);
    EXPECT_TRUE(TerminateThread(duplicate, 9)) << "terminating an ended thread changes nothing";
    EXPECT_EQ(ExitCodeOf(duplicate), 3u);
    EXPECT_EQ(SuspendThread(duplicate), static_cast<DWORD>(-1));
    CloseHandle(duplicate);
}

// A library's static object may stop its threads when the process exits,
// after the main thread's thread-local objects (its record among them) are
// gone: its waits still work.
TEST(Thread, WaitsInStaticDestructorsAtExitWork) {
    vxtest::ChildProcess helper({vxtest::BinDir() + "/kernel_test_helper", "wait-at-exit", "-"});
    ASSERT_TRUE(helper.Started());
    EXPECT_EQ(helper.ReadLine(), std::to_string(WAIT_OBJECT_0));
    EXPECT_EQ(helper.ReadLine(), "7");
    EXPECT_EQ(helper.Finish(), 0) << helper.ErrorOutput();
}

// The process and thread ids are read once and kept; a child of fork is
// another process, on its own thread, and must not answer with its parent's.
TEST(Thread, AChildOfForkHasIdsOfItsOwn) {
    const DWORD parentProcess = GetCurrentProcessId();
    const DWORD parentThread = GetCurrentThreadId();
    ASSERT_EQ(parentProcess, static_cast<DWORD>(::getpid()));
    ASSERT_EQ(parentThread, static_cast<DWORD>(::gettid()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool own = GetCurrentProcessId() == static_cast<DWORD>(::getpid()) &&
                         GetCurrentThreadId() == static_cast<DWORD>(::gettid()) &&
                         GetCurrentProcessId() != parentProcess && GetCurrentThreadId() != parentThread;
        ::_exit(own ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child answered with its parent's ids";
}

// A POSIX thread whose platform thread ended waits for the next one to run.
// What the first left in the thread's storage must not reach the next: each
// starts as a new thread would.
TEST(Thread, AReusedPosixThreadStartsEachThreadAfresh) {
    constexpr LANGID kGerman = 0x0407;
    const LANGID initialLanguage = GetThreadUILanguage();
    HANDLE cancel = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Leaves state of every kind in its thread's storage.
    const auto leaveState = [cancel] {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue
        PostThreadMessageA(GetCurrentThreadId(), WM_USER, 1, 2);
        CoInitialize(nullptr);
        SetThreadUILanguage(kGerman);
        SetThreadPromptCancelEvent(cancel);
        SetLastError(ERROR_ACCESS_DENIED);
        return 0u;
    };
    struct Seen {
        DWORD lastError = 0;
        HRESULT coInitialize = E_FAIL;
        LANGID language = 0;
        bool cancelEvent = true;
        bool message = true;
    };
    Seen seen;
    const auto look = [&seen] {
        seen.lastError = GetLastError();
        seen.coInitialize = CoInitialize(nullptr);
        seen.language = GetThreadUILanguage();
        seen.cancelEvent = platform::ThreadPromptCancelEvent() != nullptr;
        MSG message;
        seen.message = PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
        return 0u;
    };
    const auto run = [](const std::function<DWORD()>& body) {
        DWORD id = 0;
        HANDLE thread = StartThread(body, 0, &id);
        WaitForSingleObject(thread, kLongWait);
        CloseHandle(thread);
        return id;
    };
    // The most recently idle thread takes the next work, once it has parked
    // (a moment after its handle was signalled).
    ASSERT_TRUE(vxtest::Eventually([&] { return run(leaveState) == run(look); }))
        << "no thread ran on the POSIX thread of the one before";
    EXPECT_EQ(seen.lastError, 0u);
    EXPECT_EQ(seen.coInitialize, S_OK) << "the first thread's initialisation was kept";
    EXPECT_EQ(seen.language, initialLanguage);
    EXPECT_FALSE(seen.cancelEvent);
    EXPECT_FALSE(seen.message) << "a message for the first thread reached the next";
    CloseHandle(cancel);
}

// A thread made suspended on a POSIX thread that waited idle runs only once
// it is resumed, and a terminated one ends without running: the idle thread
// is set going by the resume or the termination alone.
TEST(Thread, ASuspendedThreadOnAnIdlePosixThreadWaitsForItsResumeOrItsEnd) {
    const struct {
        const char* name;
        bool resume; // else terminated with 7
        DWORD exitCode;
    } cases[] = {{"resumed", true, 5}, {"terminated", false, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> ran{false};
        const auto idleId = [] {
            DWORD id = 0;
            HANDLE thread = StartThread([] { return 0u; }, 0, &id);
            WaitForSingleObject(thread, kLongWait);
            CloseHandle(thread);
            return id;
        };
        DWORD suspendedId = 0;
        HANDLE suspended = nullptr;
        // Retried until the POSIX thread of the first has parked among the
        // idle ones and takes the suspended thread. No owned argument: a
        // thread terminated before its start never frees one.
        ASSERT_TRUE(vxtest::Eventually([&] {
            const DWORD before = idleId();
            suspended = CreateThread(
                nullptr, 0,
                [](LPVOID argument) -> DWORD {
                    *static_cast<std::atomic<bool>*>(argument) = true;
                    return 5;
                },
                &ran, CREATE_SUSPENDED, &suspendedId);
            if (suspendedId == before)
                return true;
            TerminateThread(suspended, 0);
            WaitForSingleObject(suspended, kLongWait);
            CloseHandle(suspended);
            return false;
        }));
        EXPECT_EQ(WaitForSingleObject(suspended, 100), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_FALSE(ran);
        if (c.resume)
            EXPECT_EQ(ResumeThread(suspended), 1u);
        else
            EXPECT_TRUE(TerminateThread(suspended, 7));
        ASSERT_EQ(WaitForSingleObject(suspended, kLongWait), WAIT_OBJECT_0);
        EXPECT_EQ(ran.load(), c.resume);
        EXPECT_EQ(ExitCodeOf(suspended), c.exitCode);
        CloseHandle(suspended);
    }
}

} // namespace
