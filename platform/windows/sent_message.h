#pragma once

// A message sent to a window of another thread, waiting in that thread's
// queue until the thread pumps.

#include <platform/windows.h>

#include <functional>

namespace platform {

struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Called exactly once: with the window procedure's result and 0, or with
    // the Win32 error that kept the procedure from running.
    std::function<void(LRESULT result, DWORD error)> complete;
};

} // namespace platform
