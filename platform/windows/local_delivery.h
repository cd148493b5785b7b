#pragma once

// Delivery to a window of this process, for messages that other processes
// send through the message server.

#include <platform/windows.h>

#include <functional>

namespace platform {

// Posts to a window of this process; false with the last error set.
bool PostToLocalWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Queues a sent message for the window's thread; `complete` runs there with
// the result, or at once with the error when there is no such window.
void SendToLocalWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                       std::function<void(LRESULT result, DWORD error)> complete);

} // namespace platform
