// Messages sent within a process: directly on the owner thread, through the
// owner's queue from other threads.

#include "windows/tests/test_window.h"

#include "tests/support/vxtest.h"

#include <platform/kernel.h>

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace wintest;

namespace {

// A thread that owns a window and pumps until the window is closed.
class WindowThread {
public:
    // Creates the window on the new thread, which makes that thread its owner, and returns only
    // once the handle has come back through the promise. Messages can thus be sent as soon as the
    // object exists.
    explicit WindowThread(TestWindow::Handler handler) {
        std::promise<HWND> created;
        m_thread = std::thread([this, handler, &created] {
            TestWindow window("Worker", nullptr, WS_POPUP,
                              [handler](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
                                  // Ends the loop below once the window is destroyed. The handler
                                  // still gets to see WM_DESTROY afterwards.
                                  if (m == WM_DESTROY)
                                      PostQuitMessage(0);
                                  // Calling an empty std::function would throw, so a missing
                                  // handler counts as one that answers nothing.
                                  return handler ? handler(h, m, w, l) : std::nullopt;
                              });
            created.set_value(window.Handle());
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0)
                DispatchMessageA(&msg);
        });
        m_hwnd = created.get_future().get();
    }
    // The join relies on a chain: WM_CLOSE destroys the window, WM_DESTROY posts the quit request,
    // and that ends the thread's loop. A handler that kept WM_CLOSE from destroying the window
    // would leave the join waiting.
    ~WindowThread() {
        PostMessageA(m_hwnd, WM_CLOSE, 0, 0);
        m_thread.join();
    }
    HWND Handle() const { return m_hwnd; }

private:
    std::thread m_thread;
    HWND m_hwnd;
};

} // namespace

TEST(SendMessage, OnTheOwnerThreadCallsTheProcedureDirectly) {
    TestWindow window("Direct", nullptr, WS_POPUP,
                      [](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
                          if (m == WM_USER)
                              return static_cast<LRESULT>(w) + l;
                          return std::nullopt;
                      });
    EXPECT_EQ(SendMessageA(window.Handle(), WM_USER, 40, 2), 42);
    DWORD_PTR result = 0;
    // A timeout of 0 still succeeds, because on the owner thread the procedure is called directly
    // and there is nothing to wait for.
    EXPECT_TRUE(SendMessageTimeoutA(window.Handle(), WM_USER, 1, 1, SMTO_NORMAL, 0, &result));
    EXPECT_EQ(result, 2u);
}

TEST(SendMessage, ToAnotherThreadRunsOnThatThreadAndReturnsItsResult) {
    std::atomic<DWORD> ranOn{0};
    WindowThread worker([&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_USER)
            return std::nullopt;
        // Runs on the worker's thread and is read on the test's, hence the atomic.
        ranOn = GetCurrentThreadId();
        return static_cast<LRESULT>(w * 2);
    });
    EXPECT_EQ(SendMessageA(worker.Handle(), WM_USER, 21, 0), 42);
    EXPECT_EQ(ranOn.load(), GetWindowThreadProcessId(worker.Handle(), nullptr));
    EXPECT_NE(ranOn.load(), GetCurrentThreadId());
}

TEST(SendMessage, AWaitingSenderAnswersMessagesSentToIt) {
    // The worker's handler sends back to this thread's window while this
    // thread waits in SendMessageA; both must complete.
    TestWindow mine("Mine", nullptr, WS_POPUP, [](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER + 1)
            return static_cast<LRESULT>(w + 1);
        return std::nullopt;
    });
    const HWND myHandle = mine.Handle();
    // Declared after mine and so destroyed first: the worker's thread has ended before the window
    // it sends to goes away.
    WindowThread worker([myHandle](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER)
            return SendMessageA(myHandle, WM_USER + 1, w, 0) * 10;
        return std::nullopt;
    });
    // The worker gets 4 and sends it back, this thread answers 4 + 1 = 5 from inside its own wait,
    // and the worker returns 5 * 10 = 50.
    EXPECT_EQ(SendMessageA(worker.Handle(), WM_USER, 4, 0), 50);
    EXPECT_EQ(mine.Count(WM_USER + 1), 1u);
}

TEST(SendMessage, TimesOutWhenTheOwnerDoesNotPump) {
    std::promise<HWND> created;
    std::promise<void> release;
    std::thread owner([&] {
        TestWindow window;
        created.set_value(window.Handle());
        release.get_future().wait(); // never pumps while the sender waits
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    });
    const HWND hwnd = created.get_future().get();
    // A value that no answer would give, to show that a send that timed out leaves the result
    // untouched.
    DWORD_PTR result = 99;
    EXPECT_FALSE(SendMessageTimeoutA(hwnd, WM_USER, 0, 0, SMTO_NORMAL, 50, &result));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_EQ(result, 99u);
    // Released only after the checks, since the owner pumps from here on and could otherwise have
    // answered in time.
    release.set_value();
    owner.join();
}

TEST(SendMessage, FailsInsteadOfHangingWhenTheOwnerThreadEnds) {
    std::promise<HWND> created;
    std::promise<void> sendStarted;
    const DWORD sender = GetCurrentThreadId();
    std::thread owner([&] {
        // A plain window is used because TestWindow would destroy its window on leaving the scope.
        // Here the thread ends while the window still exists and a message for it is waiting.
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "VxEndsWhileSent";
        RegisterClassA(&wc);
        created.set_value(
            CreateWindowExA(0, "VxEndsWhileSent", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
        // The test thread also blocks while it waits for the handle. Waiting for this signal first
        // keeps the next line from taking that earlier block for the one in SendMessageA.
        sendStarted.get_future().wait();
        vxtest::WaitUntilBlocked(sender); // in its SendMessage
    });
    const HWND hwnd = created.get_future().get();
    sendStarted.set_value();
    // A send may properly return 0, so only the last error tells failure from an answer; it is
    // cleared to rule out an older value.
    SetLastError(0);
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    owner.join();
}

TEST(SendMessage, ToABadWindowFails) {
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageA(nullptr, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // A handle that names no window is reported as invalid, not as ERROR_TIMEOUT, although a
    // timeout of 10 ms is given.
    EXPECT_FALSE(
        SendMessageTimeoutA(reinterpret_cast<HWND>(0x12345678), WM_USER, 0, 0, SMTO_NORMAL, 10, &result));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}
