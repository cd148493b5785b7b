#pragma once

// CMenuToolBar: the flat list of a bitmap menu's buttons, one row each,
// drawn item by item: the hot item in the highlight colours, a disabled one
// embossed in grey, the check area with the check mark of a checked item,
// the text with its mnemonic underlined, and an arrow on an item with a
// submenu. The mouse makes enabled items hot; resting on an item opens its
// submenu (or closes another's); a click opens the submenu or runs the
// command. Keys go through CMenuKeys.

#include "client/app/menu/MenuButtons.h"
#include "client/app/menu/MenuLayout.h"

#include <QTimer>
#include <QWidget>

class CBitmapMenu;

class CMenuToolBar : public QWidget {
public:
    // How long the mouse rests on an item before it counts as hovering.
    static constexpr int kHoverTime = 400;

    CMenuToolBar(CBitmapMenu& menu, std::vector<SMenuButton> buttons);

    const std::vector<SMenuButton>& Buttons() const { return m_keys.Buttons(); }
    // The sizes of the rows in the menu font, and the check area's.
    SMenuMetrics Metrics() const;
    std::vector<int> TextWidths() const;
    void SetItems(std::vector<RECT> items) { m_items = std::move(items); }
    const std::vector<RECT>& Items() const { return m_items; }

    int Hot() const { return m_keys.Hot(); }
    // Makes the item hot (or none) and tells the owner when it changed.
    void SetHot(int nItem);
    // Opened from the keyboard: the first enabled item is hot.
    void MakeFirstHot();
    // The item at a point of the tool bar, or -1.
    int ItemAt(const QPoint& at) const;

    // Mouse events of the chain's innermost menu that fall on this tool bar.
    void MouseMoved(const QPoint& at);
    void MouseReleased(const QPoint& at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnHover();
    // A key's action; the hot item has been dealt with.
    void DoAction(const SMenuKeyAction& action);
    // Repaints and tells the owner (WM_MENUSELECT) when the hot item is
    // another than nOld.
    void HotChanged(int nOld);

    CBitmapMenu& m_menu;
    CMenuKeys m_keys;
    std::vector<RECT> m_items;
    QTimer m_hover;
};
