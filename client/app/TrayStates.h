#pragma once

// The tray icon's states and how each looks: its icon resource and, for
// the busy states, the animation that runs over it.

#include "client/app/TrayIcon.h"

enum enTrayState : int {
    TRAY_SEARCHING = 0,     // searching for a connection (animated)
    TRAY_IDLE = 1,          // running, nothing to do
    TRAY_STOPPED_ERROR = 2, // stopped after an error
    TRAY_ACTIVE = 3,        // connections transferring (animated)
    TRAY_ERROR = 4,         // a protocol's last connection failed
};

// Icon resources of the states and animations.
inline constexpr UINT IDI_TRAY_IDLE = 162;
inline constexpr UINT IDI_TRAY_STOPPED_ERROR = 221;
inline constexpr UINT IDI_TRAY_ERROR = 222;
inline constexpr UINT IDI_ACTIVE_FIRST = 129;
inline constexpr UINT IDI_ACTIVE_LAST = 146;
inline constexpr UINT IDI_DIRECT_FIRST = 160;
inline constexpr UINT IDI_DIRECT_LAST = 161;
inline constexpr UINT IDI_SEARCHING_FIRST = 245;
inline constexpr UINT IDI_SEARCHING_LAST = 252;

// Moves the icon from the look of nOldState to that of nNewState: the
// animation of an animated old state stops first (showing the icon of
// before it), then the new state's icon and animation are set.
void ShowTrayState(CTrayIcon& tray, int nOldState, int nNewState);
