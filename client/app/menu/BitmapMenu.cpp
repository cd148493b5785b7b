/*
 * Runs popup menus modally: TrackPopupMenu lays out the items, shows the window and sits in a
 * QEventLoop until End is called. A submenu is tracked from inside its parent's loop, so open
 * menus mean nested loops, linked through m_pParent and m_pChild. Closing takes two steps: End
 * sets m_bEnded and quits the loop, and TrackPopupMenu then unlinks and hides the menu. Mouse
 * events are routed to the menu under the pointer, and Click either opens a submenu or posts the
 * command and ends the whole chain.
 */
#include "client/app/menu/BitmapMenu.h"

#include "client/app/menu/MenuPlacement.h"
#include "client/app/menu/MenuToolBar.h"

#include <platform/qt/Resources.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// The menus open now, outermost first.
std::vector<CBitmapMenu*> g_openMenus;

// QRect's right() and bottom() name the last pixel inside, RECT's the first one outside: a
// rectangle 10 wide at 0 has right() 9 and gives right 10.
RECT ToRect(const QRect& rect) {
    return RECT{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
}

} // namespace

CBitmapMenu::CBitmapMenu(int nStripWidth, BOOL bSubmenuStrip, HBITMAP hStrip)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), m_bSubmenuStrip(bSubmenuStrip),
      m_nStripWidth(nStripWidth) {
    m_strip = platform::qt::PixmapOfHandle(hStrip);
    // The window class's name, by which the desktop's tools find it too.
    setObjectName("BitmapMenu");
    setWindowTitle("BitmapMenu");
    setMouseTracking(true);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

CBitmapMenu::~CBitmapMenu() = default;

CBitmapMenu* CBitmapMenu::Innermost() {
    return g_openMenus.empty() ? nullptr : g_openMenus.back();
}

int CBitmapMenu::HotItem() const {
    return m_pToolBar ? m_pToolBar->Hot() : -1;
}

QRect CBitmapMenu::ItemRect(int nItem) const {
    if (!m_pToolBar || nItem < 0 || nItem >= static_cast<int>(m_pToolBar->Items().size()))
        return {};
    const RECT& item = m_pToolBar->Items()[nItem];
    return QRect(m_pToolBar->mapToGlobal(QPoint(item.left, item.top)),
                 QSize(item.right - item.left, item.bottom - item.top));
}

BOOL CBitmapMenu::TrackPopupMenu(UINT uFlags, int x, int y, HWND hOwner, const RECT* pAnchor) {
    if (!IsMenu(m_hMenu) || isVisible())
        return FALSE;
    m_uTrackFlags = uFlags;
    m_bEnded = false;
    // A submenu keeps its parent's owner.
    m_hOwner = m_pParent ? m_pParent->m_hOwner : hOwner;
    if (m_pParent)
        SendMessageA(m_hOwner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m_hMenu),
                     MAKELPARAM(m_pParent->m_nChildItem, FALSE));
    else
        SendMessageA(m_hOwner, WM_INITMENU, reinterpret_cast<WPARAM>(m_hMenu), 0);

    // Read after the owner has handled the init message, so changes it makes to the menu there are
    // shown.
    std::vector<SMenuButton> buttons = MenuButtons(m_hMenu);
    if (buttons.empty())
        return FALSE;
    m_pToolBar = new CMenuToolBar(*this, std::move(buttons));
    m_layout =
        LayOutMenu(m_pToolBar->Buttons(), m_pToolBar->TextWidths(), m_pToolBar->Metrics(), m_nStripWidth);
    m_pToolBar->SetItems(m_layout.items);
    m_pToolBar->setGeometry(m_layout.toolbar.x, m_layout.toolbar.y, m_layout.toolbarSize.cx,
                            m_layout.toolbarSize.cy);

    const QPoint at = pAnchor ? QPoint(pAnchor->right, pAnchor->top) : QPoint(x, y);
    const QScreen* screen = QGuiApplication::screenAt(at);
    const RECT desktop = ToRect((screen ? screen : QGuiApplication::primaryScreen())->geometry());
    const POINT corner = pAnchor ? PlaceSubmenu(*pAnchor, m_layout.window, desktop)
                                 : PlaceMenu(x, y, m_layout.window, desktop, uFlags);
    setGeometry(corner.x, corner.y, m_layout.window.cx, m_layout.window.cy);

    if (m_pParent)
        m_pParent->m_pChild = this;
    g_openMenus.push_back(this);
    show();
    m_pToolBar->setFocus();
    if (uFlags & kFromKeyboard)
        m_pToolBar->MakeFirstHot();
    SendMessageA(m_hOwner, WM_ENTERMENULOOP, TRUE, 0);

    QEventLoop loop;
    m_pLoop = &loop;
    // If End ran before the loop existed, it found no loop to quit; starting one now would leave
    // the menu waiting for a second End.
    if (!m_bEnded)
        loop.exec();
    m_pLoop = nullptr;

    SendMessageA(m_hOwner, WM_EXITMENULOOP, TRUE, 0);
    std::erase(g_openMenus, this);
    if (m_pParent)
        m_pParent->m_pChild = nullptr;
    // End has set m_bEnded, so hideEvent leaves the other menus alone and a closed submenu does
    // not take its parents with it.
    hide();
    delete m_pToolBar;
    m_pToolBar = nullptr;
    return TRUE;
}

void CBitmapMenu::Click(int nItem, bool bFromKeyboard) {
    const std::vector<SMenuButton>& buttons = m_pToolBar->Buttons();
    if (nItem < 0 || nItem >= static_cast<int>(buttons.size()) || !buttons[nItem].IsEnabled())
        return;
    if (buttons[nItem].hSubMenu) {
        OpenSubmenu(nItem, bFromKeyboard);
        return;
    }
    // Posted rather than sent, so the command is not handled inside this call, before CloseChain
    // has ended the menus.
    PostMessageA(m_hOwner, WM_COMMAND, buttons[nItem].wID, 0);
    CloseChain();
}

void CBitmapMenu::OpenSubmenu(int nItem, bool bFromKeyboard) {
    if (m_pChild && m_nChildItem == nItem)
        return;
    CloseChildren();
    // Set before tracking: the child's TrackPopupMenu sends it to the owner as the item's position
    // in WM_INITMENUPOPUP.
    m_nChildItem = nItem;
    const int nStrip = m_bSubmenuStrip ? m_nStripWidth : 0;
    // Can live on the stack because TrackPopupMenu returns only after the submenu has closed.
    CBitmapMenu child(nStrip, m_bSubmenuStrip, nullptr);
    child.m_strip = m_bSubmenuStrip ? m_strip : QPixmap();
    child.m_pParent = this;
    child.SetMenu(m_pToolBar->Buttons()[nItem].hSubMenu);
    const RECT anchor = ToRect(ItemRect(nItem));
    child.TrackPopupMenu(kSubmenu | (bFromKeyboard ? kFromKeyboard : 0), 0, 0, m_hOwner, &anchor);
    m_nChildItem = -1;
    // The focus comes back to this menu.
    if (m_pToolBar && !m_bEnded)
        m_pToolBar->setFocus();
}

void CBitmapMenu::CloseChildren() {
    for (CBitmapMenu* pChild = m_pChild; pChild; pChild = pChild->m_pChild)
        pChild->End();
}

// An outermost menu stays open: only a menu with a parent is closed, along with the submenus below
// it.
void CBitmapMenu::CloseLevel() {
    if (m_pParent) {
        CloseChildren();
        End();
    }
}

void CBitmapMenu::CloseChain() {
    CloseChildren();
    for (CBitmapMenu* pMenu = this; pMenu; pMenu = pMenu->m_pParent)
        pMenu->End();
}

// Only asks for the close: the tool bar is freed in TrackPopupMenu once the loop has returned, so
// a handler of the tool bar can call this without being deleted while it runs.
void CBitmapMenu::End() {
    m_bEnded = true;
    if (m_pLoop)
        m_pLoop->quit();
}

CBitmapMenu* CBitmapMenu::MenuAt(const QPoint& global) {
    CBitmapMenu* pOutermost = this;
    while (pOutermost->m_pParent)
        pOutermost = pOutermost->m_pParent;
    // Inner menus lie over outer ones.
    CBitmapMenu* pFound = nullptr;
    for (CBitmapMenu* pMenu = pOutermost; pMenu; pMenu = pMenu->m_pChild)
        if (pMenu->isVisible() && pMenu->geometry().contains(global))
            pFound = pMenu;
    return pFound;
}

void CBitmapMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Light));
    // A raised frame, as a menu's thin frame is drawn.
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    painter.setPen(colours.color(QPalette::Shadow));
    // drawRect covers one pixel more than the rectangle's width and height: for a window 100 wide,
    // outer is 99 wide and its line fills columns 0 to 99.
    painter.drawRect(outer);
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawLine(outer.topLeft() + QPoint(1, outer.height() - 1), outer.bottomRight() - QPoint(1, 1));
    painter.drawLine(outer.topRight() + QPoint(-1, 1), outer.bottomRight() - QPoint(1, 1));
    if (!m_nStripWidth)
        return;
    const QRect strip(SMenuLayout::kFrame, SMenuLayout::kFrame, m_nStripWidth,
                      height() - 2 * SMenuLayout::kFrame);
    // Cuts off a picture taller or wider than the strip. Below a shorter one the rest is filled
    // white: with a strip 200 high and a picture 150 high, the last 50 rows.
    painter.setClipRect(strip);
    painter.drawPixmap(strip.topLeft(), m_strip);
    if (strip.height() > m_strip.height())
        painter.fillRect(strip.adjusted(0, m_strip.height(), 0, 0), Qt::white);
}

void CBitmapMenu::hideEvent(QHideEvent*) {
    // Hidden by the toolkit (the menus lost the input): every menu closes.
    if (!m_bEnded)
        CloseChain();
}

// While this menu is the innermost it takes every mouse event of the chain
// (a popup takes the mouse) and hands it to the menu under the pointer.
CMenuToolBar* CBitmapMenu::ToolBarAt(const QPoint& global, QPoint& at) {
    CBitmapMenu* pMenu = MenuAt(global);
    if (!pMenu || !pMenu->m_pToolBar)
        return nullptr;
    at = pMenu->m_pToolBar->mapFromGlobal(global);
    return pMenu->m_pToolBar;
}

void CBitmapMenu::mouseMoveEvent(QMouseEvent* event) {
    QPoint at;
    if (CMenuToolBar* pToolBar = ToolBarAt(event->globalPosition().toPoint(), at))
        pToolBar->MouseMoved(at);
}

void CBitmapMenu::mousePressEvent(QMouseEvent* event) {
    m_bPressed = MenuAt(event->globalPosition().toPoint()) != nullptr;
    if (!m_bPressed)
        CloseChain(); // a click outside every menu
}

void CBitmapMenu::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends a double click in place of the second press; counting it as one lets the release
    // after it click too.
    mousePressEvent(event);
}

void CBitmapMenu::mouseReleaseEvent(QMouseEvent* event) {
    // Only a press in the menus clicks: the release of the button that
    // opened the menu does not.
    QPoint at;
    CMenuToolBar* pToolBar = ToolBarAt(event->globalPosition().toPoint(), at);
    if (pToolBar && m_bPressed)
        pToolBar->MouseReleased(at);
    m_bPressed = false;
}
