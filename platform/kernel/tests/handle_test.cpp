/*
 * Tests the rules of handles as distinct from the objects they name: closing, duplicating,
 * pseudo-handles, and the check that a call was given the kind of object it needs. Events serve as
 * the usual sample, because a wait with timeout 0 shows their state without blocking. Closing one
 * handle and using another tells the life of a handle from that of its object.
 */
#include "kernel/tests/start_thread.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using kerneltest::kLongWait;
using kerneltest::StartThread;

TEST(Handles, CloseFailsOnUnknownAndClosedHandles) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(CloseHandle(event));

    // INVALID_HANDLE_VALUE is the current process's pseudo-handle, as on the real platform.
    for (HANDLE bad : {event, static_cast<HANDLE>(nullptr), reinterpret_cast<HANDLE>(0x7777)}) {
        // Planted so that the code must come from this call; a closed handle, null and a number
        // used as a handle are to be reported alike.
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    SetLastError(0);
    // A closed handle makes the wait fail; a timeout here would mean that the event was still
    // reachable.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Handles, DuplicateOutlivesTheOriginal) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &duplicate, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_NE(duplicate, event);

    // Both refer to one object.
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(duplicate, 0), WAIT_OBJECT_0);
    // The event is manual-reset, so the wait above left it set. Resetting it through the duplicate
    // clears it for the original as well.
    ASSERT_TRUE(ResetEvent(duplicate));

    // Closing one leaves the other working.
    ASSERT_TRUE(CloseHandle(event));
    // A timeout, not WAIT_FAILED, shows that the object is still alive and still carries the reset
    // made before the close.
    EXPECT_EQ(WaitForSingleObject(duplicate, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(SetEvent(duplicate));
    EXPECT_EQ(WaitForSingleObject(duplicate, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(duplicate));
}

TEST(Handles, DuplicateCanCloseTheSource) {
    // Created signalled, so the wait on the duplicate can succeed without SetEvent, by the state
    // of the shared object alone.
    HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &duplicate, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    // DUPLICATE_CLOSE_SOURCE has already closed this handle, so closing it again fails.
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(WaitForSingleObject(duplicate, 0), WAIT_OBJECT_0);
    CloseHandle(duplicate);
}

TEST(Handles, DuplicateRefusesOtherProcesses) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE duplicate = nullptr;
    // The first argument must name a process; an event there is refused, although the handle
    // itself is valid.
    EXPECT_FALSE(
        DuplicateHandle(event, event, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
}

TEST(Handles, PseudoHandlesNameTheCaller) {
    // Closing a pseudo-handle reports success and changes nothing: both are used again below.
    EXPECT_TRUE(CloseHandle(GetCurrentProcess()));
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));

    // The pseudo-handle means whichever thread uses it; a duplicate is a real
    // handle to the thread that made it, usable by others.
    HANDLE self = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    const DWORD myId = GetCurrentThreadId();
    // The other thread writes these two through references, and they are read only after the wait
    // has seen that thread end.
    DWORD seen = 0;
    DWORD pseudoSeen = 0;
    HANDLE other = StartThread([&] {
        seen = GetThreadId(self);
        pseudoSeen = GetThreadId(GetCurrentThread());
        return 0u;
    });
    ASSERT_EQ(WaitForSingleObject(other, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(seen, myId);
    EXPECT_NE(pseudoSeen, myId);
    // The pseudo-handle, resolved inside the other thread, gives the same id as the real handle to
    // that thread.
    EXPECT_EQ(pseudoSeen, GetThreadId(other));
    EXPECT_EQ(GetThreadId(GetCurrentThread()), myId);
    // A thread handle becomes signalled when its thread ends; this one names the running caller,
    // so the wait must time out.
    EXPECT_EQ(WaitForSingleObject(self, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(other);
    CloseHandle(self);
}

TEST(Handles, CallsCheckTheKindOfObject) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    SetLastError(0);
    // From here on each handle is valid but names an object of the wrong kind, and the call must
    // fail with the same code as for an unknown handle.
    EXPECT_FALSE(SetEvent(semaphore));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(TerminateThread(event, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(semaphore);
    CloseHandle(event);
}

} // namespace
