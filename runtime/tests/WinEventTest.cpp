/*
 * Exercises an event wrapper through its handle: the error recorded at creation, manual and
 * automatic reset, the exception on failed creation, and the close at scope end. The waits use a
 * timeout of 0, so they only poll the state and cannot hang.
 */
#include "runtime/WinEvent.h"

#include <gtest/gtest.h>

namespace {

TEST(WinEvent, NamedEventRecordsWhetherItExisted) {
    CWinEvent first(TRUE, FALSE, "vx-runtime-event");
    EXPECT_EQ(first.GetLastError(), 0u);
    CWinEvent second(FALSE, FALSE, "vx-runtime-event");
    EXPECT_EQ(second.GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(first.GetHandle(), second.GetHandle());

    ASSERT_EQ(second.Set(), S_OK);
    // Set went through the second handle, so a signal seen through the first proves both name one
    // object.
    EXPECT_EQ(WaitForSingleObject(first.GetHandle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first.GetHandle(), 0), WAIT_OBJECT_0) << "one manual-reset event";
    ASSERT_EQ(first.Reset(), S_OK);
    EXPECT_EQ(WaitForSingleObject(second.GetHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(WinEvent, UnnamedEventRecordsZero) {
    // A stale error set beforehand shows that the constructor records its own result.
    SetLastError(1234);
    CWinEvent event(FALSE, TRUE);
    EXPECT_EQ(event.GetLastError(), 0u);
    EXPECT_EQ(WaitForSingleObject(event.GetHandle(), 0), WAIT_OBJECT_0);
    // The first wait consumed the initial signal, because this event resets automatically.
    EXPECT_EQ(WaitForSingleObject(event.GetHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(WinEvent, FailedCreationThrowsTheWin32Error) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "vx-runtime-not-an-event");
    try {
        CWinEvent event(TRUE, FALSE, "vx-runtime-not-an-event");
        ADD_FAILURE() << "created an event over a mutex's name";
    } catch (unsigned long error) {
        EXPECT_EQ(error, static_cast<unsigned long>(ERROR_INVALID_HANDLE));
    }
    CloseHandle(mutex);
}

TEST(WinEvent, ClosesItsHandle) {
    HANDLE handle;
    {
        CWinEvent event(TRUE, FALSE);
        handle = event.GetHandle();
    }
    EXPECT_FALSE(CloseHandle(handle));
}

} // namespace
