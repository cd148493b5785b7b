#pragma once

// Telling the browsers of a new quality factor: each browser process keeps
// a hidden window of class "ThinClientHiddenWindow" that takes the
// registered message "WM_TC_ENABLE" (wParam the factor, lParam 0: the
// factor only). Up to five such windows are sent it, one after the other,
// each send bounded, on a thread of their own: a browser that does not
// answer (hung) costs the others at most the bound and never holds the
// tray.

#include "client/app/TaskThread.h"

#include <platform/windows.h>

class CAccelerationBroadcast {
public:
    static constexpr int kMaxWindows = 5;
    static constexpr DWORD kDefaultSendTimeout = 2000;

    explicit CAccelerationBroadcast(DWORD dwSendTimeout = kDefaultSendTimeout);

    // Returns at once.
    void Broadcast(DWORD dwQF);
    // Waits at most dwMilliseconds until every broadcast asked has been made.
    BOOL WaitIdle(DWORD dwMilliseconds) { return m_thread.WaitIdle(dwMilliseconds); }

private:
    const UINT m_uTCEnable;
    const DWORD m_dwSendTimeout;
    CTaskThread m_thread;
};
