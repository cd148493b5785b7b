// Posted messages, filters, the quit request, thread messages and the
// queue's descriptor.

#include "windows/tests/test_window.h"

#include "tests/support/vxtest.h"

#include <platform/kernel.h>

#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>

using namespace wintest;

namespace {

// The zero timeout makes poll report the present state without waiting, so a false result means
// that nothing is queued at this moment.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// Takes messages out without dispatching them, so posted messages never reach a window procedure
// and don't show in a window's Count. The default arguments mean no filter; the pairs are in the
// order of removal.
std::vector<std::pair<UINT, WPARAM>> Drain(HWND filter = nullptr, UINT min = 0, UINT max = 0) {
    std::vector<std::pair<UINT, WPARAM>> taken;
    MSG msg;
    while (PeekMessageA(&msg, filter, min, max, PM_REMOVE))
        taken.emplace_back(msg.message, msg.wParam);
    return taken;
}

} // namespace

TEST(PostMessage, ArrivesInOrderAndIsDispatchedToTheWindow) {
    TestWindow window;
    for (WPARAM i = 0; i < 5; ++i)
        ASSERT_TRUE(PostMessageA(window.Handle(), WM_USER, i, 0));
    MSG msg;
    for (WPARAM i = 0; i < 5; ++i) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.hwnd, window.Handle());
        EXPECT_EQ(msg.wParam, i);
        DispatchMessageA(&msg);
    }
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // Taking the messages doesn't count them; the five calls come from DispatchMessageA in the
    // loop above.
    EXPECT_EQ(window.Count(WM_USER), 5u);
}

// Each message has its own wParam, 1 to 4, so that each drain shows exactly which ones its filter
// let through. The drains build on each other: what one removes is missing from the next.
TEST(PostMessage, FiltersSelectByWindowAndRangeAndNoRemoveKeeps) {
    TestWindow a, b;
    PostMessageA(a.Handle(), WM_USER + 1, 1, 0);
    PostMessageA(b.Handle(), WM_USER + 2, 2, 0);
    // The test thread created the window, so this posts to the calling thread's own queue, as a
    // message that belongs to no window.
    PostThreadMessageA(GetWindowThreadProcessId(a.Handle(), nullptr), WM_USER + 3, 3, 0);
    PostMessageA(a.Handle(), WM_APP, 4, 0);

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(Drain(b.Handle()), (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 2, 2}}));
    // A window filter of -1 selects only messages without a window, here the thread message 3, and
    // leaves 1 and 4 of window a queued.
    EXPECT_EQ(Drain(reinterpret_cast<HWND>(-1)), (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 3, 3}}));
    EXPECT_EQ(Drain(nullptr, WM_APP, WM_APP + 10), (std::vector<std::pair<UINT, WPARAM>>{{WM_APP, 4}}));
    // Message 1 is still here although it was peeked first, which shows that PM_NOREMOVE left it
    // in the queue.
    EXPECT_EQ(Drain(), (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 1, 1}}));
}

TEST(PostMessage, FailsForABadWindowAndDropsWhatAWindowLeftBehind) {
    // The window is destroyed when the lambda returns, with its message still queued. What comes
    // out is a handle value that no longer names a window.
    const HWND gone = [] {
        TestWindow window;
        PostMessageA(window.Handle(), WM_USER, 1, 0);
        return window.Handle();
    }();
    EXPECT_FALSE(PostMessageA(gone, WM_USER, 2, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_TRUE(Drain().empty());
    MSG msg;
    // An error gives -1, which counts as true in a plain condition. That is why the message loops
    // in these tests compare with > 0.
    EXPECT_EQ(GetMessageA(&msg, gone, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(PostMessage, NullWindowPostsToTheCallingThread) {
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 9, 9, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 9));
}

TEST(QuitMessage, ComesAfterPostedMessagesAndEndsGetMessage) {
    TestWindow window;
    // The quit request is made before the post, yet has to be returned after it: it waits until no
    // posted message is left.
    PostQuitMessage(42);
    PostMessageA(window.Handle(), WM_USER, 0, 0);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 42u);
    // WM_QUIT is given out once; after GetMessageA has returned it, the queue is empty again.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(ThreadMessage, NeedsTheTargetsQueueAndWakesItsGetMessage) {
    std::promise<DWORD> started;
    std::promise<void> mayMakeQueue;
    std::promise<void> hasQueue;
    std::vector<WPARAM> received;
    std::thread worker([&] {
        started.set_value(GetCurrentThreadId());
        // Holds the worker back from any message call until the test has seen a post fail for a
        // thread that has no queue.
        mayMakeQueue.get_future().wait();
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // makes the queue
        hasQueue.set_value();
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
            received.push_back(msg.wParam);
    });
    const DWORD threadId = started.get_future().get();
    EXPECT_FALSE(PostThreadMessageA(threadId, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    mayMakeQueue.set_value();
    hasQueue.get_future().wait();
    EXPECT_TRUE(PostThreadMessageA(threadId, WM_USER, 7, 0));
    EXPECT_TRUE(PostThreadMessageA(threadId, WM_QUIT, 0, 0));
    worker.join();
    // WM_QUIT ended the loop and is not recorded, and the refused first post with wParam 0 was not
    // kept for later delivery.
    EXPECT_EQ(received, (std::vector<WPARAM>{7}));
    EXPECT_FALSE(PostThreadMessageA(threadId, WM_USER, 0, 0)); // the thread is gone
}

TEST(MessageQueueFd, IsReadableExactlyWhileInputWaits) {
    TestWindow window;
    const int fd = platform::GetMessageQueueFd();
    ASSERT_GE(fd, 0);
    // Starts from an empty queue, since anything left in it would make the descriptor readable
    // before the post under test.
    Drain();
    EXPECT_FALSE(Readable(fd));
    PostMessageA(window.Handle(), WM_USER, 0, 0);
    EXPECT_TRUE(Readable(fd));
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(Readable(fd)); // still there
    Drain();
    EXPECT_FALSE(Readable(fd));

    // Another thread's post wakes a poll on the descriptor.
    const DWORD polling = GetCurrentThreadId();
    std::thread poster([&] {
        // Delays the post until this thread sleeps in poll, so that the test covers waking a
        // waiting poll and not just finding input already there.
        vxtest::WaitUntilBlocked(polling);
        PostMessageA(window.Handle(), WM_USER, 1, 0);
    });
    pollfd p{fd, POLLIN, 0};
    // The timeout is finite so that a missed wake fails the test instead of hanging it.
    EXPECT_EQ(::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())), 1);
    poster.join();
    EXPECT_EQ(Drain().size(), 1u);
    EXPECT_FALSE(Readable(fd));
}

TEST(MessageQueue, AFullQueueRefusesPosts) {
    TestWindow window;
    DWORD error = 0;
    int posted = 0;
    // Only a refused post ends this loop. The error is read straight after it, before another call
    // can overwrite the thread's last error.
    while (PostMessageA(window.Handle(), WM_USER, 0, 0))
        ++posted;
    error = GetLastError();
    EXPECT_EQ(posted, 10000);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
    EXPECT_EQ(Drain().size(), 10000u);
    // Draining makes room again, so the refusal is not permanent.
    EXPECT_TRUE(PostMessageA(window.Handle(), WM_USER, 0, 0));
    Drain();
}
