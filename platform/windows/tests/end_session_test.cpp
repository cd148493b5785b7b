// The end of the user's logon: every top-level window of the process is
// asked, on its own thread, and told whether the session ends; a window
// that goes away when asked (as a program that ends at once) is not told.

#include "windows/tests/test_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace wintest;

namespace {

// A window on a thread of its own that answers WM_QUERYENDSESSION with
// answer (destroying itself when told to) and records the end it is told.
class SessionWindow {
public:
    SessionWindow(LRESULT answer, bool destroyWhenAsked) {
        std::promise<HWND> created;
        m_thread = std::thread([&] {
            TestWindow window(
                "Session", nullptr, WS_POPUP,
                [&, answer, destroyWhenAsked](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
                    if (m == WM_QUERYENDSESSION) {
                        m_queryFlags = static_cast<DWORD>(l);
                        if (destroyWhenAsked)
                            DestroyWindow(h);
                        return answer;
                    }
                    if (m == WM_ENDSESSION)
                        m_ends = static_cast<int>(w);
                    if (m == WM_DESTROY)
                        PostQuitMessage(0);
                    return std::nullopt;
                });
            created.set_value(window.Handle());
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0)
                DispatchMessageA(&msg);
        });
        m_hwnd = created.get_future().get();
    }
    ~SessionWindow() {
        PostMessageA(m_hwnd, WM_CLOSE, 0, 0);
        m_thread.join();
    }

    std::atomic<DWORD> m_queryFlags{0};
    std::atomic<int> m_ends{-1}; // -1: not told

private:
    std::thread m_thread;
    HWND m_hwnd = nullptr;
};

TEST(EndSession, EveryWindowIsAskedAndToldWhetherTheSessionEnds) {
    struct Case {
        LRESULT second;
        int ends;
    } cases[] = {{TRUE, TRUE}, {FALSE, FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        SessionWindow first(TRUE, false);
        SessionWindow second(c.second, false);
        platform::DeliverEndSession();
        EXPECT_EQ(first.m_queryFlags.load(), ENDSESSION_LOGOFF);
        EXPECT_EQ(second.m_queryFlags.load(), ENDSESSION_LOGOFF);
        EXPECT_EQ(first.m_ends.load(), c.ends);
        EXPECT_EQ(second.m_ends.load(), c.ends);
    }
}

TEST(EndSession, AWindowThatEndsWhenAskedIsNotTold) {
    SessionWindow leaving(TRUE, true);
    SessionWindow staying(TRUE, false);
    platform::DeliverEndSession();
    EXPECT_EQ(leaving.m_ends.load(), -1);
    EXPECT_EQ(staying.m_ends.load(), TRUE);
}

} // namespace
