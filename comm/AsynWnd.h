#pragma once

// The communication library's hidden notification window, on a thread of its
// own, meant to receive the window messages by which Windows Sockets reports
// asynchronous events. VPSocketStartup starts it when asked to; nothing
// selects socket events to it, so it stays idle until the process ends.

#include <platform/kernel.h>
#include <platform/windows.h>

class CAsynWnd {
public:
    // Starts the window thread, once per process: a later call returns 0 at
    // once. Waits up to 5000 ms for the window and returns 0, or the HRESULT
    // of the failure that kept the thread or its window from starting.
    static HRESULT Start();

private:
    // The window thread: registers the class, creates and subclasses the
    // window, signals pvReadyEvent (a handle it owns) and pumps until WM_QUIT.
    static unsigned __stdcall Create(void* pvReadyEvent);
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // Process-wide, one set per process.
    static LONG s_lStartCount;
    static HWND s_hWnd;
    static WNDPROC s_pfnPrevWndProc;
    static CRITICAL_SECTION s_csWindow; // held while a message is dispatched
    static HANDLE s_hThread;
};
