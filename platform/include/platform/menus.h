#pragma once

// Menus: menu handles made empty or loaded from a module's menu resource,
// their items read and changed by position or by command, and the plain
// popup menu that TrackPopupMenu shows. Menus belong to the process, not to
// a thread; every call may come from any thread. Nothing is drawn here: a
// toolkit draws a menu from its items (the plain popup through the menu
// provider below, an owner-drawn menu by reading the items itself). See
// platform/ui/README.md.

#include <platform/errors.h>
#include <platform/resources.h>
#include <platform/types.h>
#include <platform/windows.h>

#include <memory>

#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_MENU_ITEM_NOT_FOUND 1456L

// Menu messages, sent or posted to a menu's owner window.
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212

// The owner's answer to WM_MENUCHAR, in its high word (the low word names
// the item for MNC_EXECUTE and MNC_SELECT).
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3

// Flags of AppendMenuA, RemoveMenu, DeleteMenu, EnableMenuItem,
// CheckMenuItem, GetMenuState and GetMenuStringA.
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_STRING 0x00000000u
#define MF_ENABLED 0x00000000u
#define MF_UNCHECKED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_CHECKED 0x00000008u
#define MF_POPUP 0x00000010u
#define MF_SEPARATOR 0x00000800u

// MENUITEMINFOA: which fields (fMask), the item's type and state.
#define MIIM_STATE 0x00000001u
#define MIIM_ID 0x00000002u
#define MIIM_SUBMENU 0x00000004u
#define MIIM_CHECKMARKS 0x00000008u
#define MIIM_TYPE 0x00000010u
#define MIIM_DATA 0x00000020u
#define MIIM_STRING 0x00000040u
#define MIIM_BITMAP 0x00000080u
#define MIIM_FTYPE 0x00000100u

#define MFT_STRING 0x00000000u
#define MFT_SEPARATOR 0x00000800u
#define MFS_ENABLED 0x00000000u
#define MFS_UNCHECKED 0x00000000u
#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED 0x00000008u
#define MFS_HILITE 0x00000080u
#define MFS_DEFAULT 0x00001000u

// TrackPopupMenu flags.
#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u

struct MENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPSTR dwTypeData; // the text: filled up to cch - 1 bytes; null asks only for its length
    UINT cch;
    HBITMAP hbmpItem;
};
using LPMENUITEMINFOA = MENUITEMINFOA*;
using LPCMENUITEMINFOA = const MENUITEMINFOA*;

// --- Menus -------------------------------------------------------------------------------------
VXAPI HMENU CreateMenu();
VXAPI HMENU CreatePopupMenu();
// Destroys the menu and every submenu it holds.
VXAPI BOOL DestroyMenu(HMENU hMenu);
VXAPI BOOL IsMenu(HMENU hMenu);
// A new menu of the module's menu resource, in the thread's language: its
// popups become submenus. Null with the last error of LoadMenuItems when the
// module has no such menu.
VXAPI HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName);

// --- Items (uItem by command searches submenus too) -------------------------------------------
VXAPI int GetMenuItemCount(HMENU hMenu);
// The command of the item at nPos; (UINT)-1 for a submenu or no such item.
VXAPI UINT GetMenuItemID(HMENU hMenu, int nPos);
// The submenu of the item at nPos, or null.
VXAPI HMENU GetSubMenu(HMENU hMenu, int nPos);
VXAPI BOOL GetMenuItemInfoA(HMENU hMenu, UINT uItem, BOOL fByPosition, LPMENUITEMINFOA lpmii);
// The item's MF_ state bits (for a submenu also its item count in the high
// byte), or (UINT)-1 when there is no such item.
VXAPI UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
// Copies the item's text (cut to cchMax - 1 bytes) and returns its length.
VXAPI int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
// MF_POPUP: uIDNewItem is the submenu's handle, which the menu then owns.
VXAPI BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
// Takes the item out; a submenu it held lives on (the caller owns it).
VXAPI BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// Takes the item out and destroys a submenu it held.
VXAPI BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// The previous MF_GRAYED/MF_DISABLED bits, or (UINT)-1 without such an item.
VXAPI BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// The previous MF_CHECKED bit, or (DWORD)-1 without such an item.
VXAPI DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);

// --- The plain popup menu --------------------------------------------------------------------------
// Shows the menu at (x, y) (TPM_RIGHTALIGN: x is its right edge,
// TPM_BOTTOMALIGN: y its bottom edge) and returns when it closes. With
// TPM_RETURNCMD the result is the command chosen, 0 when none; otherwise a
// chosen command is posted to hWnd as WM_COMMAND and the result is TRUE.
// FALSE with ERROR_NOT_SUPPORTED in a process without a menu provider (no
// GUI).
VXAPI BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                          const RECT* prcRect);

// Shows plain popup menus. TrackPopup runs on the caller's thread and returns
// the command chosen, 0 when the menu closed without one.
struct IVxMenuProvider {
    virtual UINT TrackPopup(HMENU hMenu, UINT uFlags, int x, int y, HWND hWnd) = 0;

protected:
    ~IVxMenuProvider() = default;
};

// Installs the process's menu provider (null removes it) and returns the one
// it replaces; a menu being shown keeps its provider alive.
VXAPI std::shared_ptr<IVxMenuProvider> VxSetMenuProvider(std::shared_ptr<IVxMenuProvider> pProvider);
