#include "client/proxy/StatusNotice.h"

#include <atomic>

namespace {

std::atomic<HWND> s_hNamedWindow{nullptr};
// The window last found by its caption; looked for again once it has gone.
std::atomic<HWND> s_hFoundWindow{nullptr};

HWND StatusWindow() {
    const HWND hNamed = s_hNamedWindow.load();
    if (hNamed)
        return hNamed;
    HWND hFound = s_hFoundWindow.load();
    if (!hFound || !IsWindow(hFound)) {
        hFound = FindWindowA(nullptr, VP_MAIN_WINDOW_CAPTION);
        s_hFoundWindow.store(hFound);
    }
    return hFound;
}

} // namespace

void SetStatusWindow(HWND hWnd) {
    s_hNamedWindow.store(hWnd);
}

BOOL PostStatusNotice(int nKind, int nServerIndex, LPARAM lParam) {
    const HWND hWnd = StatusWindow();
    return hWnd && PostMessageA(hWnd, VP_WM_STATUS, StatusWParam(nKind, nServerIndex), lParam);
}
