/*
 * Keeps the icon's full state in m_tnd and mirrors it to the tray. Changes are written to m_tnd
 * first and then sent by ModifyIcon, so an icon that the tray refused or lost can be added whole
 * later, at the next change or on "TaskbarCreated". m_bShowIconPending decides whether such an add
 * is wanted. The animation takes the same path: a timer tick puts the next frame through SetIcon,
 * and StopAnimation puts back the icon saved at the start.
 */
#include "client/app/TrayIcon.h"

#include <platform/process.h>
#include <platform/resources.h>

#include <cstring>

namespace {

constexpr char kWindowClass[] = "VxTrayIconWindow";

// A null text gives an empty field. strncpy writes no terminator when the text fills the field, so
// the last byte is set by hand: a 128-byte field keeps 127 bytes of text.
void CopyField(CHAR* field, size_t size, LPCSTR text) {
    std::strncpy(field, text ? text : "", size - 1);
    field[size - 1] = '\0';
}

BOOL IsWindows2000OrLater() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
           version.dwMajorVersion >= 5;
}

} // namespace

CTrayIcon::CTrayIcon() : m_bWin2K(IsWindows2000OrLater()) {
    m_tnd.cbSize = sizeof m_tnd;
}

CTrayIcon::~CTrayIcon() {
    RemoveIcon();
}

BOOL CTrayIcon::Create(HWND hOwner, UINT uCallbackMessage, LPCSTR pszTooltip, HICON hIcon, UINT uID,
                       BOOL bHidden, LPCSTR pszBalloonText, LPCSTR pszBalloonTitle, DWORD dwBalloonIcon,
                       UINT uBalloonTimeout) {
    if (!CreateHidden(kWindowClass, ""))
        return FALSE;
    m_nTaskbarCreatedMsg = RegisterWindowMessageA("TaskbarCreated");

    m_tnd.hWnd = hOwner ? hOwner : m_hWnd;
    m_tnd.uID = uID;
    m_tnd.hIcon = hIcon;
    m_tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_tnd.uCallbackMessage = uCallbackMessage;
    CopyField(m_tnd.szTip, sizeof m_tnd.szTip, pszTooltip);
    if (m_bWin2K && pszBalloonText) {
        m_tnd.uFlags |= NIF_INFO;
        CopyField(m_tnd.szInfo, sizeof m_tnd.szInfo, pszBalloonText);
        CopyField(m_tnd.szInfoTitle, sizeof m_tnd.szInfoTitle, pszBalloonTitle);
        m_tnd.uTimeout = uBalloonTimeout * 1000;
        m_tnd.dwInfoFlags = dwBalloonIcon;
    }
    if (m_bWin2K && bHidden) {
        m_tnd.uFlags |= NIF_STATE;
        m_tnd.dwState = NIS_HIDDEN;
        m_tnd.dwStateMask = NIS_HIDDEN;
    }
    m_bShowIconPending = !bHidden;
    if (bHidden && !m_bWin2K)
        return TRUE; // older shells have no hidden icons: nothing is added
    const BOOL bAdded = AddIcon();
    m_tnd.uFlags &= ~NIF_INFO; // the balloon is shown once
    // AddIcon clears m_bHidden on success, so an icon added with NIS_HIDDEN is marked hidden again
    // here.
    if (bAdded && bHidden)
        m_bHidden = TRUE;
    return bAdded;
}

BOOL CTrayIcon::AddIcon() {
    // A tray that still has the icon (told of a new tray that is not new)
    // gets its fields instead.
    if (Shell_NotifyIconA(NIM_ADD, &m_tnd) ||
        (GetLastError() == ERROR_ALREADY_EXISTS && Shell_NotifyIconA(NIM_MODIFY, &m_tnd))) {
        m_bHidden = FALSE;
        m_bRemoved = FALSE;
        return TRUE;
    }
    m_bHidden = TRUE;
    return FALSE;
}

BOOL CTrayIcon::ModifyIcon(UINT uFlags) {
    if (m_bHidden) {
        // An icon the tray refused is added at the next change.
        return m_bShowIconPending ? AddIcon() : FALSE;
    }
    // A copy carries the narrowed flags; m_tnd keeps its full set, which a later NIM_ADD needs.
    NOTIFYICONDATAA data = m_tnd;
    data.uFlags = uFlags;
    if (Shell_NotifyIconA(NIM_MODIFY, &data))
        return TRUE;
    m_bHidden = TRUE; // the tray lost it: the next "TaskbarCreated" or change adds it again
    return FALSE;
}

BOOL CTrayIcon::SetTooltipText(LPCSTR pszTooltip) {
    CopyField(m_tnd.szTip, sizeof m_tnd.szTip, pszTooltip);
    return ModifyIcon(NIF_TIP);
}

BOOL CTrayIcon::SetIcon(UINT nIDResource) {
    const HICON hIcon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource));
    return hIcon && SetIcon(hIcon);
}

BOOL CTrayIcon::SetIcon(HICON hIcon) {
    m_tnd.hIcon = hIcon;
    return ModifyIcon(NIF_ICON);
}

BOOL CTrayIcon::RemoveIcon() {
    // Cleared even when the icon counts as removed, or one that the tray refused would still be
    // added at the next change.
    m_bShowIconPending = FALSE;
    if (m_bRemoved)
        return TRUE;
    const BOOL bDeleted = Shell_NotifyIconA(NIM_DELETE, &m_tnd);
    m_bHidden = TRUE;
    m_bRemoved = TRUE;
    return bDeleted;
}

BOOL CTrayIcon::SetAnimationIcons(UINT nFirstID, UINT nLastID) {
    if (nLastID < nFirstID)
        return FALSE;
    m_IconList.clear();
    for (UINT id = nFirstID; id <= nLastID; ++id)
        if (const HICON hIcon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)))
            m_IconList.push_back(hIcon);
    return TRUE;
}

BOOL CTrayIcon::StartAnimation(UINT uElapse, int nDuration) {
    // Stopped first so that m_tnd.hIcon is the resting icon again when it is saved below, not a
    // frame of the old animation.
    StopAnimation();
    m_nCurrentIcon = 0;
    m_hSavedIcon = m_tnd.hIcon;
    m_dwStartTime = GetTickCount();
    m_nAnimationPeriod = nDuration;
    m_uIDTimer = SetTimer(m_hWnd, kAnimationTimer, uElapse, nullptr);
    return m_uIDTimer != 0;
}

BOOL CTrayIcon::StopAnimation() {
    if (!m_uIDTimer)
        return TRUE;
    KillTimer(m_hWnd, m_uIDTimer);
    m_uIDTimer = 0;
    return m_hSavedIcon ? SetIcon(m_hSavedIcon) : TRUE;
}

void CTrayIcon::OnAnimationTimer() {
    if (m_nAnimationPeriod > 0) {
        // Rounded to the nearest second, so a duration of 5 ends at the first tick from 5500 ms
        // on: 5499 ms gives 5, which is not above 5, while 5500 gives 6. The unsigned difference
        // also holds when the tick count wraps to 0.
        const DWORD dwSeconds = (GetTickCount() - m_dwStartTime + 500) / 1000;
        if (dwSeconds > static_cast<DWORD>(m_nAnimationPeriod)) {
            StopAnimation();
            return;
        }
    }
    if (m_IconList.empty())
        return;
    // Advances before showing: with 8 icons the first tick shows index 1 and the eighth index 0.
    m_nCurrentIcon = (m_nCurrentIcon + 1) % m_IconList.size();
    SetIcon(m_IconList[m_nCurrentIcon]);
}

LRESULT CTrayIcon::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_TIMER && wParam == kAnimationTimer) {
        OnAnimationTimer();
        return 0;
    }
    // The second test keeps message 0 from matching while nothing is registered.
    if (uMsg == m_nTaskbarCreatedMsg && m_nTaskbarCreatedMsg) {
        if (m_bShowIconPending)
            AddIcon();
        return 0;
    }
    return DefWindowProcA(m_hWnd, uMsg, wParam, lParam);
}
