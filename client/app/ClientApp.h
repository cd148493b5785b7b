#pragma once

// CClientApp: the client program's start and end. One instance runs per
// user: a second start finds the named mutex and ends at once, silently.
// It starts Windows Sockets and COM, makes the hidden main window and runs
// the GUI's event loop, which also pumps the window's messages, until the
// main window's end. The end of the user's logon (SIGTERM, SIGHUP, or the
// desktop session's end) reaches the main window as WM_QUERYENDSESSION.

#include "client/app/ClientMainDlg.h"

#include <platform/kernel.h>

#include <memory>

class CClientApp {
public:
    // The exit status: 0 after a normal end and for a second instance; 1
    // when the program cannot start (the reason is shown or logged).
    int Run(const SClientMainOptions& options);

private:
    // -1 when the program runs, else its exit status.
    int InitInstance(const SClientMainOptions& options);
    void ExitInstance();

    HANDLE m_hMutex = nullptr;
    BOOL m_bSockets = FALSE;
    BOOL m_bCOM = FALSE;
    std::unique_ptr<CClientMainDlg> m_pMainDlg;
};
