/*
 * Starts the program's parts in order (mutex, sockets, COM, main window), runs the event loop and
 * takes the parts down in reverse. InitInstance records each part in a member once it is up, so
 * ExitInstance can follow a start that broke off at any point.
 */
#include "client/app/ClientApp.h"

#include <platform/com.h>
#include <platform/qt/GuiApplication.h>
#include <platform/sockets.h>
#include <platform/trace.h>
#include <platform/ui.h>

#include <QApplication>

namespace {

constexpr char kMutexName[] = "_VLXPROXY_CLIENT_MUTEX";

} // namespace

// Only a negative result enters the event loop. ExitInstance follows in every case, so the failing
// branches of InitInstance need no clean-up of their own.
int CClientApp::Run(const SClientMainOptions& options) {
    int nExit = InitInstance(options);
    if (nExit < 0)
        nExit = QApplication::exec();
    ExitInstance();
    return nExit;
}

int CClientApp::InitInstance(const SClientMainOptions& options) {
    m_hMutex = CreateMutexA(nullptr, TRUE, kMutexName);
    // The error code must be read directly after CreateMutexA, before another call can replace it.
    // Clearing the handle keeps ExitInstance from releasing a mutex that the first instance owns.
    if (m_hMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another instance of this user runs: end at once, silently.
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
        return 0;
    }
    WSADATA data{};
    if (WSAStartup(0x0202, &data) != 0) { // version 2.2
        MessageBoxA(nullptr, "Can not be fount an usable winsock dll", "Error", MB_OK);
        return 1;
    }
    m_bSockets = TRUE;
    if (FAILED(CoInitialize(nullptr))) {
        MessageBoxA(nullptr, "Could not initialize OLE", nullptr, MB_OK | MB_ICONSTOP);
        return 1;
    }
    m_bCOM = TRUE;

    platform::qt::EnsureGuiApplication();
    QApplication::setApplicationName("VxClient");
    // The program lives in its tray icon: closing its last window (the
    // status sheet) does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        m_pMainDlg = std::make_unique<CClientMainDlg>(options);
    } catch (...) {
        VxTraceError("VxClient", "the product's settings cannot be read from the registry "
                                 "(HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk)");
        return 1;
    }
    if (!m_pMainDlg->Create()) {
        VxTraceError("VxClient", "the main window cannot be made (error %u)",
                     static_cast<unsigned>(GetLastError()));
        return 1;
    }
    return -1;
}

void CClientApp::ExitInstance() {
    // The dialog goes first, while COM and sockets still run, because its destructor waits for the
    // proxy's pending work.
    m_pMainDlg.reset();
    if (m_bCOM)
        CoUninitialize();
    if (m_bSockets)
        WSACleanup();
    if (m_hMutex) {
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
    }
}
