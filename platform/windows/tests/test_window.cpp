/*
 * Records the messages a test window's procedure gets and pumps the calling thread's queue within
 * a time limit. Creation hands the object itself over as the create parameter, so the static
 * procedure can find it again and append to the list that is read back under the mutex. Both
 * pumping helpers run one shared loop and differ in which message they keep from dispatch.
 */
#include "windows/tests/test_window.h"

#include <algorithm>
#include <poll.h>

namespace wintest {

TestWindow::TestWindow(const char* caption, HWND parent, DWORD style, Handler handler)
    : m_handler(std::move(handler)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = kClass;
    RegisterClassA(&wc); // fails harmlessly once registered
    m_hwnd = CreateWindowExA(0, kClass, caption, style, 0, 0, 0, 0, parent, nullptr, nullptr, this);
}

TestWindow::~TestWindow() {
    // The test may have destroyed the window already, or creation may have been refused.
    if (IsWindow(m_hwnd))
        DestroyWindow(m_hwnd);
}

std::vector<UINT> TestWindow::Seen() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

size_t TestWindow::Count(UINT message) const {
    const auto seen = Seen();
    return static_cast<size_t>(std::count(seen.begin(), seen.end(), message));
}

LRESULT CALLBACK TestWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stored before the lookup below, so that WM_NCCREATE itself is recorded too.
    if (message == WM_NCCREATE)
        SetWindowLongPtrA(
            hwnd, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self) {
        {
            // Released before the handler runs, so a handler may call Seen or send to the window
            // again without deadlocking.
            std::lock_guard lock(self->m_mutex);
            self->m_seen.push_back(message);
        }
        if (self->m_handler)
            if (const auto result = self->m_handler(hwnd, message, wParam, lParam))
                return *result;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

namespace {

// Dispatches every message except one that `take` keeps, until `done`.
bool Pump(const std::function<bool(const MSG&)>& take, const std::function<bool()>& done,
          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const int fd = platform::GetMessageQueueFd();
    for (;;) {
        MSG msg;
        // The queue is drained before `done` is asked, so even a zero timeout gets one full pass.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!take(msg))
                DispatchMessageA(&msg);
        if (done())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms)
            return false;
        // Waits at most 100 ms, so that a condition another thread makes true is noticed without a
        // message arriving.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min(left, 100ms).count()));
    }
}

} // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return Pump([](const MSG&) { return false; }, done, timeout);
}

std::optional<MSG> PumpFor(UINT message, std::chrono::milliseconds timeout) {
    std::optional<MSG> found;
    Pump(
        [&](const MSG& msg) {
            // The drain goes on after the first match, so later messages with the same number are
            // dispatched as usual.
            if (msg.message != message || found)
                return false;
            found = msg;
            return true;
        },
        [&] { return found.has_value(); }, timeout);
    return found;
}

} // namespace wintest
