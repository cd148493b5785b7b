#pragma once

// A top-level window of the test's thread that does nothing with its
// messages, so that what is posted to it waits in the thread's queue for the
// test to look at.

#include <platform/windows.h>

namespace uitest {

// Destroys its window at the end of the scope.
class PlainWindow {
public:
    PlainWindow() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "VxPlainTestWindow";
        RegisterClassA(&windowClass); // fails harmlessly once it exists
        m_hWnd =
            CreateWindowA("VxPlainTestWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }
    ~PlainWindow() { DestroyWindow(m_hWnd); }
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;

    HWND Handle() const { return m_hWnd; }

private:
    HWND m_hWnd = nullptr;
};

} // namespace uitest
