/*
 * Filters EnumWindows down to the caller's own windows by process id; the result vector travels
 * through lParam, and the callback returns TRUE so that the enumeration goes on.
 */
#include "windows/process_windows.h"

#include <platform/kernel.h>

namespace platform {

namespace {

BOOL CALLBACK CollectOwnWindow(HWND hWnd, LPARAM lParam) {
    DWORD processId = 0;
    GetWindowThreadProcessId(hWnd, &processId);
    if (processId == GetCurrentProcessId())
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

} // namespace

std::vector<HWND> ProcessTopLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(CollectOwnWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

} // namespace platform
