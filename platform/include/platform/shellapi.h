#pragma once

// The desktop shell: icons in the notification area of the taskbar (the
// system tray), and opening a document or an address with the program the
// desktop chooses for it. See platform/ui/README.md.
//
// Notification icons are shown by the icon provider installed in the process
// (the GUI's, on the toolkit's system tray; a test's double). A process
// without one has no tray: every Shell_NotifyIconA fails. Mouse actions on
// an icon arrive at its window as the icon's callback message, with the
// icon's identifier as wParam and the mouse message (WM_LBUTTONDOWN, ...) as
// lParam. When the tray goes away every icon is lost; when a tray appears
// (again), every top-level window of the process is posted the registered
// message "TaskbarCreated", so that its owner can add its icon again.

#include <platform/errors.h>
#include <platform/types.h>
#include <platform/windows.h>

#include <memory>
#include <string>

// Shell_NotifyIconA messages.
#define NIM_ADD 0x00000000u
#define NIM_MODIFY 0x00000001u
#define NIM_DELETE 0x00000002u

// Which fields of the data are valid.
#define NIF_MESSAGE 0x00000001u
#define NIF_ICON 0x00000002u
#define NIF_TIP 0x00000004u
#define NIF_STATE 0x00000008u
#define NIF_INFO 0x00000010u

#define NIS_HIDDEN 0x00000001u
#define NIS_SHAREDICON 0x00000002u

// Balloon icons.
#define NIIF_NONE 0x00000000u
#define NIIF_INFO 0x00000001u
#define NIIF_WARNING 0x00000002u
#define NIIF_ERROR 0x00000003u

#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_SETTINGCHANGE 0x001A

struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    CHAR szInfo[256];
    union {
        UINT uTimeout; // milliseconds a balloon stays
        UINT uVersion;
    };
    CHAR szInfoTitle[64];
    DWORD dwInfoFlags;
};
using PNOTIFYICONDATAA = NOTIFYICONDATAA*;

// Adds, changes or deletes the icon named by hWnd and uID. FALSE when there
// is no tray (no provider: ERROR_NOT_SUPPORTED; the provider's tray is
// missing: ERROR_NOT_READY), for an icon that exists (NIM_ADD) or does not
// (NIM_MODIFY, NIM_DELETE: ERROR_NOT_FOUND), and for a bad cbSize or message
// (ERROR_INVALID_PARAMETER). A hidden icon (NIS_HIDDEN) is kept but not shown.
VXAPI BOOL Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData);

// Opens lpFile (a document, or an address such as "http://...") with the
// program the desktop chooses for it (the desktop's URL opener). Only the
// verbs null and "open" are known. The result is above 32 when the opener was
// started, and SE_ERR_NOASSOC (31) or SE_ERR_ACCESSDENIED (5) or
// ERROR_FILE_NOT_FOUND (2) otherwise; what the opener did with it is not
// known.
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31
VXAPI HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                              LPCSTR lpDirectory, INT nShowCmd);

// --- The notification icon provider ---------------------------------------------------------------

// One icon as the shell shows it: the fields of every call so far.
struct VXNOTIFYICON {
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uCallbackMessage = 0; // 0: no callbacks
    HICON hIcon = nullptr;
    std::string sTip;
    // A balloon to show now (NIF_INFO with a text in this call).
    bool bBalloon = false;
    std::string sInfo;
    std::string sInfoTitle;
    DWORD dwInfoFlags = NIIF_NONE;
    UINT uTimeout = 0;
};

// Shows icons in the desktop's tray. Calls come on the caller's thread.
struct IVxNotifyIconProvider {
    // Shows the icon or brings the shown one up to date; false when there is
    // no tray now.
    virtual bool ShowIcon(const VXNOTIFYICON& icon) = 0;
    virtual void RemoveIcon(HWND hWnd, UINT uID) = 0;

protected:
    ~IVxNotifyIconProvider() = default;
};

// Installs the process's icon provider (null removes it) and returns the one
// it replaces.
VXAPI std::shared_ptr<IVxNotifyIconProvider>
VxSetNotifyIconProvider(std::shared_ptr<IVxNotifyIconProvider> p);

// Told by the provider: the tray went away, and every icon with it (icons
// added afterwards are added anew).
VXAPI void VxNotifyTrayLost();
// Told by the provider: a tray appeared (again); posts "TaskbarCreated" to
// every top-level window of the process.
VXAPI void VxNotifyTrayCreated();
