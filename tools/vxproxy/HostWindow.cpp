/*
 * Runs a window whose messages drive the host: posted status notices become printed lines, a timer
 * polls the manager's listeners, and WM_CLOSE stops the manager and ends the message loop. Create
 * passes the object through CreateWindowExA, and Procedure keeps it in the window's user data to
 * find it again for each later message. Create has to succeed before notices can arrive or the
 * timer can run.
 */
#include "tools/vxproxy/HostWindow.h"

#include "client/proxy/StatusNotice.h"
#include "tools/vxproxy/NoticeText.h"
#include "tools/vxproxy/Print.h"

namespace vxproxy {

namespace {

constexpr char kClassName[] = "VxProxyHostWindow";
// Listeners have no event of their own when they start listening: the
// window looks at them this often.
constexpr UINT_PTR kListenerTimer = 1;
constexpr UINT kListenerTimerPeriod = 50;

} // namespace

HostWindow::~HostWindow() {
    if (m_hWnd) {
        // Cleared first, so that the status window never names a destroyed handle.
        SetStatusWindow(nullptr);
        DestroyWindow(m_hWnd);
    }
}

bool HostWindow::Create() {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExA(&windowClass))
        return false;
    m_hWnd = CreateWindowExA(0, kClassName, VP_MAIN_WINDOW_CAPTION, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             windowClass.hInstance, this);
    if (!m_hWnd)
        return false;
    SetStatusWindow(m_hWnd);
    SetTimer(m_hWnd, kListenerTimer, kListenerTimerPeriod, nullptr);
    return true;
}

LRESULT CALLBACK HostWindow::Procedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_NCCREATE) {
        auto* window =
            static_cast<HostWindow*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        // Set here because CreateWindowExA has not returned yet, while messages sent during
        // creation already reach OnMessage, which hands m_hWnd to DefWindowProcA.
        window->m_hWnd = hWnd;
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    auto* window = reinterpret_cast<HostWindow*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    // A message that comes before WM_NCCREATE finds no object yet and gets the default handling.
    return window ? window->OnMessage(uMsg, wParam, lParam) : DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

LRESULT HostWindow::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case VP_WM_STATUS:
        PrintLine(NoticeText(wParam, lParam));
        return 0;
    case WM_TIMER:
        if (wParam == kListenerTimer)
            AnnounceListeners();
        return 0;
    case WM_CLOSE:
        // Not passed on to DefWindowProcA, which would destroy the window while notices may still
        // be queued for it.
        StopProxy();
        return 0;
    }
    return DefWindowProcA(m_hWnd, uMsg, wParam, lParam);
}

void HostWindow::AnnounceListeners() {
    for (const std::string& line : m_listeners.Update(m_manager.GetListeners()))
        PrintLine(line);
}

void HostWindow::StopProxy() {
    // A second WM_CLOSE, say from a repeated signal, must not stop the manager again.
    if (m_bStopping)
        return;
    m_bStopping = true;
    KillTimer(m_hWnd, kListenerTimer);
    const DWORD dwStart = GetTickCount();
    const HRESULT hr = m_manager.Stop();
    Log("the proxy stopped in %u ms (0x%08X)", static_cast<unsigned>(GetTickCount() - dwStart),
        static_cast<unsigned>(hr));
    // Posted after the connections' last notices, so they come first.
    PostQuitMessage(0);
}

} // namespace vxproxy
