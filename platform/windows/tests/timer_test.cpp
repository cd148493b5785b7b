// Window and thread timers: WM_TIMER only while the thread takes messages.

#include "windows/tests/test_window.h"

#include <atomic>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>

using namespace wintest;

namespace {

std::atomic<int> g_callbacks{0};
std::atomic<UINT_PTR> g_lastId{0};

void CALLBACK CountingTimerProc(HWND, UINT message, UINT_PTR id, DWORD) {
    if (message == WM_TIMER) {
        ++g_callbacks;
        g_lastId = id;
    }
}

} // namespace

TEST(Timer, WindowTimerFiresOnlyWhilePumpingAndDoesNotPileUp) {
    TestWindow window;
    ASSERT_NE(SetTimer(window.Handle(), 1016, 200, nullptr), 0u);
    std::this_thread::sleep_for(650ms); // three intervals without pumping
    EXPECT_EQ(window.Count(WM_TIMER), 0u);

    // One WM_TIMER stands for all the missed intervals; the next is due an
    // interval later.
    MSG msg;
    int timers = 0;
    while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        EXPECT_EQ(msg.hwnd, window.Handle());
        EXPECT_EQ(msg.wParam, 1016u);
        DispatchMessageA(&msg);
        ++timers;
    }
    EXPECT_EQ(timers, 1);
    EXPECT_EQ(window.Count(WM_TIMER), 1u);

    ASSERT_NE(SetTimer(window.Handle(), 1016, 10, nullptr), 0u); // replaces it
    EXPECT_TRUE(PumpUntil([&] { return window.Count(WM_TIMER) >= 3; }));
    EXPECT_TRUE(KillTimer(window.Handle(), 1016));
    EXPECT_FALSE(KillTimer(window.Handle(), 1016));
    const size_t seen = window.Count(WM_TIMER);
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(window.Count(WM_TIMER), seen);
}

TEST(Timer, ThreadTimerCallsItsProcedureThroughDispatch) {
    g_callbacks = 0;
    const UINT_PTR id = SetTimer(nullptr, 0, 10, CountingTimerProc);
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(g_callbacks.load(), 0); // nothing runs behind the thread's back
    EXPECT_TRUE(PumpUntil([] { return g_callbacks >= 2; }));
    EXPECT_EQ(g_lastId.load(), id);

    // Setting it again under its identifier replaces it instead of adding one.
    EXPECT_EQ(SetTimer(nullptr, id, 10, CountingTimerProc), id);
    const UINT_PTR second = SetTimer(nullptr, 0, 10, CountingTimerProc);
    EXPECT_NE(second, id);
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_TRUE(KillTimer(nullptr, second));
}

TEST(Timer, ThreadTimerCanBeKilledFromAnotherThread) {
    const UINT_PTR id = SetTimer(nullptr, 0, 10, CountingTimerProc);
    BOOL killed = FALSE;
    std::thread([&] { killed = KillTimer(nullptr, id); }).join();
    EXPECT_TRUE(killed);
    g_callbacks = 0;
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(g_callbacks.load(), 0);
}

TEST(Timer, DispatchCallsOnlyCallbacksThatTheThreadSet) {
    // A WM_TIMER carrying an address that no timer of this thread has (it
    // could come from anyone who can post to the thread) is not called.
    g_callbacks = 0;
    MSG forged{};
    forged.message = WM_TIMER;
    forged.wParam = 5;
    forged.lParam = reinterpret_cast<LPARAM>(&CountingTimerProc);
    EXPECT_EQ(DispatchMessageA(&forged), 0);
    EXPECT_EQ(g_callbacks.load(), 0);
}

TEST(Timer, DueTimerMakesTheQueueDescriptorReadable) {
    TestWindow window;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    SetTimer(window.Handle(), 1, 20, nullptr);
    pollfd p{platform::GetMessageQueueFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())), 1);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    KillTimer(window.Handle(), 1);
    EXPECT_EQ(::poll(&p, 1, 0), 0);
}

TEST(Timer, WindowTimersAreTheOwnerThreadsAndEndWithTheWindow) {
    TestWindow window;
    UINT_PTR fromOther = 1;
    DWORD error = 0;
    std::thread([&] {
        fromOther = SetTimer(window.Handle(), 3, 10, nullptr);
        error = GetLastError();
    }).join();
    EXPECT_EQ(fromOther, 0u);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_NE(SetTimer(window.Handle(), 3, 10, nullptr), 0u);
    DestroyWindow(window.Handle());
    EXPECT_FALSE(KillTimer(window.Handle(), 3));
    std::this_thread::sleep_for(30ms);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}
