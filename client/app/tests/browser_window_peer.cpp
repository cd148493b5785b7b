// A browser process as the client program sees it: hidden windows of class
// "ThinClientHiddenWindow", each on a thread of its own, that print every
// "WM_TC_ENABLE" they get ("WM_TC_ENABLE <window> <wParam> <lParam>"), or
// that never take a message at all ("hang"). The windows are made in the
// order of the arguments; "ready" is printed once they all exist.
//
//   browser_window_peer answer|hang ...
#include <platform/windows.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

UINT g_tcEnable = 0;

LRESULT CALLBACK BrowserWindow(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == g_tcEnable) {
        std::printf("WM_TC_ENABLE %ld %lu %ld\n", static_cast<long>(GetWindowLongPtrA(hWnd, GWLP_ID)),
                    static_cast<unsigned long>(wParam), static_cast<long>(lParam));
        std::fflush(stdout);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    g_tcEnable = RegisterWindowMessageA("WM_TC_ENABLE");
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = BrowserWindow;
    windowClass.lpszClassName = "ThinClientHiddenWindow";
    if (!RegisterClassA(&windowClass))
        return 1;
    HANDLE made = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    for (int i = 1; i < argc; ++i) {
        const bool hang = std::strcmp(argv[i], "hang") == 0;
        std::thread([i, hang, made] {
            const HWND hWnd = CreateWindowA("ThinClientHiddenWindow", "VelorixThinClientHiddenWindow",
                                            WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
            SetWindowLongPtrA(hWnd, GWLP_ID, i);
            SetEvent(made);
            if (hang) {
                for (;;)
                    Sleep(INFINITE);
            }
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0)
                DispatchMessageA(&msg);
        }).detach();
        WaitForSingleObject(made, INFINITE);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        Sleep(INFINITE);
}
