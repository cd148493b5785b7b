#pragma once

// The host's main window: hidden, top-level, with the client program's
// caption, so that the connections' status notices have their receiver. It
// prints each notice, announces the listeners as they start listening, and
// on WM_CLOSE stops the proxy as the client program does at its end.

#include "client/proxy/VP_ConnectionManager.h"
#include "tools/vxproxy/ListenerReport.h"

#include <platform/windows.h>

namespace vxproxy {

class HostWindow {
public:
    explicit HostWindow(VP_ConnectionManager& manager) : m_manager(manager) {}
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Makes the window on the calling thread, which then runs the message
    // loop; false when it cannot (GetLastError says why).
    bool Create();
    HWND Handle() const { return m_hWnd; }

private:
    static LRESULT CALLBACK Procedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    void AnnounceListeners();
    // Stops the proxy, then ends the message loop once the notices that the
    // stop posted have been printed.
    void StopProxy();

    VP_ConnectionManager& m_manager;
    HWND m_hWnd = nullptr;
    ListenerReport m_listeners;
    bool m_bStopping = false;
};

} // namespace vxproxy
