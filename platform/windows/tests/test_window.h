#pragma once

// Helpers of the windows tests: a window whose procedure records what it
// gets and can be given a handler, and bounded pumping of the calling
// thread's queue.

#include "tests/support/vxtest_eventually.h"

#include <platform/windows.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wintest {

using namespace std::chrono_literals;

using vxtest::kPatience;

class TestWindow {
public:
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    static constexpr const char* kClass = "VxTestWindow";

    explicit TestWindow(const char* caption = "", HWND parent = nullptr, DWORD style = WS_POPUP,
                        Handler handler = nullptr);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return m_hwnd; }
    // The message numbers the procedure has seen, in order.
    std::vector<UINT> Seen() const;
    size_t Count(UINT message) const;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    Handler m_handler;
    mutable std::mutex m_mutex;
    std::vector<UINT> m_seen;
    HWND m_hwnd = nullptr;
};

// Takes and dispatches the calling thread's messages until `done` answers
// true or `timeout` passes; whether `done` came true.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPatience);

// Pumps until a message with this number comes, which is returned instead of
// being dispatched.
std::optional<MSG> PumpFor(UINT message, std::chrono::milliseconds timeout = kPatience);

} // namespace wintest
