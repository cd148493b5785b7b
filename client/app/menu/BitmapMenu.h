#pragma once

// CBitmapMenu: an owner-drawn popup menu, a small top-most window with a
// picture strip on its left and the items of an ordinary menu (a menu
// handle) drawn as flat list buttons by its CMenuToolBar. Submenus open as
// further CBitmapMenu windows beside their items, on a click, on Enter or
// Right, or when the mouse rests on the item. A chosen command is posted to
// the owner window as WM_COMMAND; the owner also gets WM_INITMENU (or
// WM_INITMENUPOPUP for a submenu), WM_ENTERMENULOOP, WM_MENUSELECT as the
// hot item changes, WM_MENUCHAR for a character no item has, and
// WM_EXITMENULOOP. Escape, Alt, a click outside the menus or the menus
// losing the input close every open menu; Left closes only the innermost.
// GUI thread only.

#include "client/app/menu/MenuLayout.h"

#include <platform/menus.h>

#include <QPixmap>
#include <QWidget>

class QEventLoop;
class CMenuToolBar;

class CBitmapMenu : public QWidget {
public:
    // Flags of the current tracking: this window is a submenu; it was
    // opened from the keyboard, so its first item is hot.
    static constexpr UINT kSubmenu = 0x0001;
    static constexpr UINT kFromKeyboard = 0x0100;

    // nStripWidth: the picture strip's width (0: none); bSubmenuStrip:
    // submenus show the strip too; hStrip: the strip's bitmap (LoadBitmapA;
    // none when it is not one).
    CBitmapMenu(int nStripWidth, BOOL bSubmenuStrip, HBITMAP hStrip);
    ~CBitmapMenu() override;

    // The menu whose items are shown; the caller keeps and destroys it.
    void SetMenu(HMENU hMenu) { m_hMenu = hMenu; }
    HMENU GetMenu() const { return m_hMenu; }

    // Shows the menu at (x, y) (TPM_RIGHTALIGN, TPM_BOTTOMALIGN: its right
    // or bottom edge there; see MenuPlacement.h), or a submenu beside
    // *pAnchor, and returns when it has closed. FALSE when there is no menu
    // or it has no items.
    BOOL TrackPopupMenu(UINT uFlags, int x, int y, HWND hOwner, const RECT* pAnchor = nullptr);

    // For tests and screenshots: the innermost menu open now, or null; its
    // hot item and an item's place on the screen.
    static CBitmapMenu* Innermost();
    // Shown and not closing.
    bool IsOpen() const { return isVisible() && !m_bEnded; }
    int HotItem() const;
    QRect ItemRect(int nItem) const;
    CBitmapMenu* Parent() const { return m_pParent; }

private:
    friend class CMenuToolBar;

    // A click on an item: its submenu opens, or its command goes to the
    // owner and every menu closes.
    void Click(int nItem, bool bFromKeyboard);
    void OpenSubmenu(int nItem, bool bFromKeyboard);
    void CloseChildren();
    void CloseLevel();
    void CloseChain();
    void End();
    // The menu of the chain (this, an ancestor or a child) whose window
    // holds the point, or null.
    CBitmapMenu* MenuAt(const QPoint& global);

    // The tool bar of the chain's menu under the point, and the point on it.
    CMenuToolBar* ToolBarAt(const QPoint& global, QPoint& at);

    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    HMENU m_hMenu = nullptr;
    CBitmapMenu* m_pChild = nullptr;
    CBitmapMenu* m_pParent = nullptr;
    QPixmap m_strip;
    BOOL m_bSubmenuStrip;
    int m_nStripWidth;
    HWND m_hOwner = nullptr;
    UINT m_uTrackFlags = 0;
    CMenuToolBar* m_pToolBar = nullptr;
    QEventLoop* m_pLoop = nullptr;
    bool m_bEnded = false;
    // A button went down inside the menus.
    bool m_bPressed = false;
    // Where each button is, and which item's submenu is open.
    SMenuLayout m_layout;
    int m_nChildItem = -1;
};
