// The end of the user's logon: WM_QUERYENDSESSION and WM_ENDSESSION to the
// process's top-level windows, on a signal of the session's end.
#include "windows/process_windows.h"

#include <platform/windows.h>

#include <signal.h>

#include <thread>
#include <vector>

namespace {

sigset_t SessionEndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

void platform::DeliverEndSession() {
    const std::vector<HWND> windows = ProcessTopLevelWindows();
    BOOL bAllAgree = TRUE;
    for (const HWND hWnd : windows) {
        DWORD_PTR dwAnswer = 0;
        if (!SendMessageTimeoutA(hWnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, kEndSessionWait,
                                 &dwAnswer) ||
            !dwAnswer)
            bAllAgree = FALSE;
    }
    // A window that went away while it was asked is not told.
    for (const HWND hWnd : windows) {
        DWORD_PTR dwAnswer = 0;
        if (IsWindow(hWnd))
            SendMessageTimeoutA(hWnd, WM_ENDSESSION, bAllAgree, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                kEndSessionWait, &dwAnswer);
    }
}

BOOL platform::EndSessionOnSignals() {
    const sigset_t set = SessionEndSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return FALSE;
    try {
        std::thread([set] {
            for (;;) {
                int signal = 0;
                if (sigwait(&set, &signal) == 0)
                    DeliverEndSession();
            }
        }).detach();
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}
