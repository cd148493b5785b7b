// Semaphores and mutexes, and the last error that creation leaves.

#include "kernel/tests/start_thread.h"

#include "tests/support/vxtest.h"

#include <gtest/gtest.h>

namespace {

using kerneltest::ExitCodeOf;
using kerneltest::kLongWait;
using kerneltest::StartThread;

// The count goes from 1 to 0 by a wait, to 2 by a release, stays 2 when a release of 2 would make
// it 4, and reaches the maximum of 3 by a release of 1.
TEST(Semaphore, CountsDownByWaitsAndRefusesReleasePastItsMaximum) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 3, nullptr);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    LONG previous = -1;
    ASSERT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    // Set back to a value that no count can have, so a refused release that still wrote here would
    // be seen.
    previous = -1;
    SetLastError(0);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(previous, -1) << "a refused release reports nothing";
    ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(previous, 2) << "the refused release changed nothing";
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));

    // Adding nothing would fit even a full semaphore, so this refusal concerns the argument and
    // has its own error code.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(semaphore);
}

// A valid pair has a maximum of at least 1 and an initial count from 0 up to that maximum, both
// ends included: 0/1 and 5/5 pass, 2/1 and 0/0 do not.
TEST(Semaphore, CreationChecksItsCounts) {
    struct Case {
        LONG initial;
        LONG maximum;
        bool valid;
    };
    for (const Case& c : {Case{0, 1, true}, Case{5, 5, true}, Case{-1, 1, false}, Case{2, 1, false},
                          Case{0, 0, false}, Case{0, -3, false}}) {
        // This value matches neither expected code, so success and failure alike must set the last
        // error.
        SetLastError(1234);
        HANDLE semaphore = CreateSemaphoreA(nullptr, c.initial, c.maximum, nullptr);
        EXPECT_EQ(semaphore != nullptr, c.valid) << c.initial << "/" << c.maximum;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.valid ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER));
        if (semaphore)
            CloseHandle(semaphore);
    }
}

TEST(Semaphore, TimedWaitEndsWhenAnotherThreadReleases) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    DWORD waiterId = 0;
    HANDLE waiter = StartThread([&] { return WaitForSingleObject(semaphore, kLongWait); }, 0, &waiterId);
    // Releasing before the waiter blocks would let its wait succeed at once, and the waking of a
    // blocked thread would go untested.
    ASSERT_TRUE(vxtest::WaitUntilBlocked(waiterId));
    ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
    ASSERT_EQ(WaitForSingleObject(waiter, kLongWait), WAIT_OBJECT_0);
    // The waiter returns the result of its wait as its exit code, which tells a satisfied wait
    // from one that ran out of time.
    EXPECT_EQ(ExitCodeOf(waiter), WAIT_OBJECT_0);
    CloseHandle(waiter);
    CloseHandle(semaphore);
}

TEST(Mutex, IsRecursiveForItsOwnerAndReleasedOnlyByIt) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // owned twice now

    // Packs what another thread meets into one number: 1000 if its release was accepted, otherwise
    // the error of the refused release, plus 2000 if its wait then took the mutex. With
    // ERROR_NOT_OWNER at 288, an owned mutex gives 288 and a free one 2288.
    auto tryFromOtherThread = [&] {
        HANDLE other = StartThread([&] {
            SetLastError(0);
            const BOOL released = ReleaseMutex(mutex);
            // Read before the wait, which may change the last error.
            const DWORD error = GetLastError();
            const DWORD waited = WaitForSingleObject(mutex, 0);
            // A thread that ended while owning the mutex would abandon it, and that would disturb
            // the checks after it.
            if (waited == WAIT_OBJECT_0)
                ReleaseMutex(mutex);
            return released ? 1000u : (waited == WAIT_OBJECT_0 ? 2000u : 0u) + error;
        });
        WaitForSingleObject(other, kLongWait);
        const DWORD code = ExitCodeOf(other);
        CloseHandle(other);
        return code;
    };
    EXPECT_EQ(tryFromOtherThread(), static_cast<DWORD>(ERROR_NOT_OWNER));
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(tryFromOtherThread(), static_cast<DWORD>(ERROR_NOT_OWNER)) << "still owned once";
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(tryFromOtherThread(), 2000u + ERROR_NOT_OWNER) << "free: the other thread takes it";
    // Creation and the wait took the mutex twice and two releases gave it back, so a third has
    // nothing to release, even on the former owner's thread.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(mutex);
}

TEST(Mutex, IsAbandonedWhenItsOwnerThreadEnds) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE other = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // The thread returns without releasing the mutex, so it ends as the owner.
    HANDLE owner = StartThread([&] { return WaitForSingleObject(mutex, 0); });
    // The owner's end must come first, since until then the mutex is merely owned and not
    // abandoned.
    ASSERT_EQ(WaitForSingleObject(owner, kLongWait), WAIT_OBJECT_0);

    // Abandonment is reported once, at the index of the mutex.
    HANDLE both[2] = {other, mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kLongWait), WAIT_ABANDONED_0 + 1);
    // The abandoned result made this thread the owner. After this release the next wait reports
    // plain success.
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ReleaseMutex(mutex));
    CloseHandle(owner);
    CloseHandle(other);
    CloseHandle(mutex);
}

// Ownership belongs to the thread and the object, not to the handle that gained it: the original
// is closed while the mutex is owned, and a release through the duplicate still works.
TEST(Mutex, OwnedMutexOutlivesItsHandlesUntilReleased) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    HANDLE duplicate = nullptr;
    DuplicateHandle(GetCurrentProcess(), mutex, GetCurrentProcess(), &duplicate, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    CloseHandle(mutex);
    EXPECT_TRUE(ReleaseMutex(duplicate));
    CloseHandle(duplicate);
}

TEST(Creation, LeavesLastErrorZeroForNewObjects) {
    SetLastError(1234);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    // Set again because the creation above has just cleared it, and a zero left over from there
    // would prove nothing about the mutex.
    SetLastError(1234);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "");
    EXPECT_EQ(GetLastError(), 0u);
    HANDLE mutex2 = CreateMutexA(nullptr, FALSE, "");
    EXPECT_EQ(GetLastError(), 0u) << "an empty name makes an unnamed object";
    EXPECT_NE(mutex, mutex2);
    for (HANDLE handle : {event, mutex, mutex2})
        CloseHandle(handle);
}

} // namespace
