/*
 * Queues one task per call on the object's own thread; the task walks the matching top-level
 * windows and sends each the factor. With the default timeout, five hung windows hold that thread
 * for about 10 seconds at most.
 */
#include "client/app/AccelerationBroadcast.h"

namespace {

constexpr char kBrowserWindowClass[] = "ThinClientHiddenWindow";

} // namespace

CAccelerationBroadcast::CAccelerationBroadcast(DWORD dwSendTimeout)
    : m_uTCEnable(RegisterWindowMessageA("WM_TC_ENABLE")), m_dwSendTimeout(dwSendTimeout) {}

void CAccelerationBroadcast::Broadcast(DWORD dwQF) {
    m_thread.Queue([this, dwQF] {
        HWND hWnd = nullptr;
        for (int i = 0; i < kMaxWindows; ++i) {
            // The previous handle makes the search go on behind that window, and null starts it at
            // the first.
            hWnd = FindWindowExA(nullptr, hWnd, kBrowserWindowClass, nullptr);
            if (!hWnd)
                break;
            DWORD_PTR dwResult = 0;
            SendMessageTimeoutA(hWnd, m_uTCEnable, dwQF, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, m_dwSendTimeout,
                                &dwResult);
        }
    });
}
