/*
 * Ties a window to its C++ object through GWLP_USERDATA, so that the static WindowProc can forward
 * messages to the virtual OnMessage. The link is made at WM_NCCREATE, inside CreateWindowExA;
 * messages without a link go to DefWindowProcA.
 */
#include "client/app/HiddenWindow.h"

#include <platform/com.h>

CHiddenWindow::~CHiddenWindow() {
    if (!m_hWnd)
        return;
    // The derived part is already gone here and OnMessage is pure virtual, so the link must be cut
    // before DestroyWindow sends its messages.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hWnd);
}

BOOL CHiddenWindow::CreateHidden(LPCSTR pszClassName, LPCSTR pszCaption) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = pszClassName;
    WNDCLASSA existing{};
    if (!GetClassInfoA(windowClass.hInstance, pszClassName, &existing) && !RegisterClassA(&windowClass))
        return FALSE;
    return CreateWindowExA(0, pszClassName, pszCaption, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           windowClass.hInstance, this) != nullptr;
}

LRESULT CALLBACK CHiddenWindow::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_NCCREATE) {
        auto* self =
            static_cast<CHiddenWindow*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->m_hWnd = hWnd;
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<CHiddenWindow*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    // Cleared before the forwarding, so OnMessage finds m_hWnd null in this last message.
    if (uMsg == WM_NCDESTROY && self)
        self->m_hWnd = nullptr;
    return self ? self->OnMessage(uMsg, wParam, lParam) : DefWindowProcA(hWnd, uMsg, wParam, lParam);
}
