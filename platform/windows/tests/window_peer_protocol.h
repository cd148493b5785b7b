#pragma once

// The private messages between the cross-process tests and vx_window_peer.

#include <platform/windows.h>

inline constexpr UINT kPeerReady = WM_APP + 1;
inline constexpr UINT kEchoPost = WM_APP + 2;
inline constexpr UINT kEchoReply = WM_APP + 3;
inline constexpr UINT kMultiply = WM_APP + 4;
inline constexpr UINT kSendBack = WM_APP + 5;
inline constexpr UINT kBackToTest = WM_APP + 6;
inline constexpr UINT kStall = WM_APP + 7;
