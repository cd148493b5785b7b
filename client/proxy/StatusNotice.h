#pragma once

// The status notices of the local proxy's connections: the message 0x9E0,
// posted (never sent, so a worker never waits for the program's thread) to
// the client program's main window. Programs other than the client program
// find that window by its caption.

#include <platform/windows.h>

inline constexpr UINT VP_WM_STATUS = 0x9E0;

// wParam: the kind in the high 16 bits, the protocol index (0 HTTP, 1 POP3,
// 2 SMTP) in the low 16 bits. lParam: an HRESULT for VP_STATUS_ERROR, else 0.
enum enStatusKind : int {
    VP_STATUS_ENDED = 0,
    VP_STATUS_STARTED = 1,
    VP_STATUS_ERROR = 2,
    VP_STATUS_ACTIVITY = 3,
};

// The main window's caption, by which the notices find their receiver.
inline constexpr char VP_MAIN_WINDOW_CAPTION[] = "Vero Rivuvizezuv Udodiv";

constexpr WPARAM StatusWParam(int nKind, int nServerIndex) {
    return static_cast<WPARAM>((static_cast<DWORD>(nKind) << 16) |
                               (static_cast<DWORD>(nServerIndex) & 0xFFFF));
}
constexpr int StatusKind(WPARAM wParam) {
    return static_cast<int>((static_cast<DWORD>(wParam) >> 16) & 0xFFFF);
}
constexpr int StatusServerIndex(WPARAM wParam) {
    return static_cast<int>(static_cast<DWORD>(wParam) & 0xFFFF);
}

// The program that owns the main window names it here; NULL goes back to
// finding the window by its caption. Any thread.
void SetStatusWindow(HWND hWnd);

// Posts a notice to the window named, or else to the window with the
// caption (found once and found again when it has gone). FALSE when there
// is no such window or the post failed: a host without a main window runs
// without notices. Any thread.
BOOL PostStatusNotice(int nKind, int nServerIndex, LPARAM lParam);
