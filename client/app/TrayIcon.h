#pragma once

// CTrayIcon: the client program's icon in the taskbar's notification area.
// It adds, changes and removes the icon and its tooltip, animates it by
// cycling through a range of icon resources on a timer of its own hidden
// window, and adds it again when a tray appears anew ("TaskbarCreated").
// Mouse actions on the icon go to the owner window as the callback message.
// UI thread only: the thread that creates it pumps its window's messages.

#include "client/app/HiddenWindow.h"

#include <platform/shellapi.h>
#include <platform/windows.h>

#include <vector>

class CTrayIcon : public CHiddenWindow {
public:
    // The animation's timer on the icon's own window.
    static constexpr UINT_PTR kAnimationTimer = 4567;

    CTrayIcon();
    // Removes the icon; the window goes with it.
    ~CTrayIcon() override;

    // Makes the icon's window and adds the icon: mouse actions reach
    // hOwner (or the icon's own window when null) as uCallbackMessage with
    // uID. The tooltip is cut to 127 bytes. A balloon text adds the balloon
    // fields (its time-out in seconds); a hidden icon is kept but not shown.
    // FALSE when the window cannot be made or the tray refused the icon (it
    // is then added when a tray appears).
    BOOL Create(HWND hOwner, UINT uCallbackMessage, LPCSTR pszTooltip, HICON hIcon, UINT uID,
                BOOL bHidden = FALSE, LPCSTR pszBalloonText = nullptr, LPCSTR pszBalloonTitle = nullptr,
                DWORD dwBalloonIcon = NIIF_NONE, UINT uBalloonTimeout = 10);

    // Both change the shown icon; nothing is sent while it is hidden.
    BOOL SetTooltipText(LPCSTR pszTooltip);
    // An icon resource of the program.
    BOOL SetIcon(UINT nIDResource);
    // Deletes the icon unless it is removed; it is then hidden and removed.
    BOOL RemoveIcon();

    // Replaces the animation by the icon resources first..last that load;
    // FALSE, changing nothing, when last is below first.
    BOOL SetAnimationIcons(UINT nFirstID, UINT nLastID);
    // Stops a running animation, then steps through the icons every
    // uElapse ms from the icon shown now, for nDuration seconds (-1: until
    // stopped).
    BOOL StartAnimation(UINT uElapse, int nDuration = -1);
    // Shows the icon of before the animation again.
    BOOL StopAnimation();

    BOOL IsAnimating() const { return m_uIDTimer != 0; }

private:
    LRESULT OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL SetIcon(HICON hIcon);
    void OnAnimationTimer();
    // NIM_ADD with the data so far; a refusal leaves the icon hidden.
    BOOL AddIcon();
    // NIM_MODIFY of the named fields, or the add that a refused icon still
    // waits for.
    BOOL ModifyIcon(UINT uFlags);

    // Flags: the icon is not shown; RemoveIcon took it; it is meant to be
    // shown (added again when a tray appears or at the next change). Every
    // shell here takes notification icons, so there is no flag for one that
    // cannot.
    BOOL m_bHidden = TRUE;
    BOOL m_bRemoved = TRUE;
    BOOL m_bShowIconPending = FALSE;
    // Balloon and state fields are used (Windows 2000 and later).
    BOOL m_bWin2K = FALSE;
    NOTIFYICONDATAA m_tnd{};

    std::vector<HICON> m_IconList;
    size_t m_nCurrentIcon = 0;
    UINT_PTR m_uIDTimer = 0;
    HICON m_hSavedIcon = nullptr;
    DWORD m_dwStartTime = 0;
    int m_nAnimationPeriod = -1;

    UINT m_nTaskbarCreatedMsg = 0;
};
