/*
 * Shows a menu's buttons as a widget and turns mouse and key events into calls on the owning
 * CBitmapMenu. The hot item lives in m_keys; whichever way it changes, HotChanged compares it with
 * the earlier value, repaints and tells the owner. The rectangles given to SetItems drive both
 * painting and hit testing, so until then no row is drawn or found. Keys pass through CMenuKeys
 * and end in DoAction, while the mouse handlers call the menu directly.
 */
#include "client/app/menu/MenuToolBar.h"

#include "client/app/menu/BitmapMenu.h"

#include <platform/qt/Resources.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kMinCheckWidth = 16;
constexpr int kRowPadding = 6;
constexpr int kSeparatorHeight = 8;
constexpr int kTextGap = 2;
constexpr int kTextMargin = 12;
// Measuring and painting share these flags, so the '&' of a mnemonic takes no width in either.
constexpr int kTextFlags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic | Qt::TextSingleLine;

// RECT excludes its right and bottom edges while a QRect built from two points includes both,
// hence the - 1: a RECT from 0 to 96 becomes 0 to 95, still 96 wide, and neighbouring rows share
// no pixel.
QRect ToQRect(const RECT& rect) {
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

void DrawCheckMark(QPainter& painter, const QRect& area, const QColor& colour) {
    const double unit = area.width() / 10.0;
    QPainterPath mark;
    mark.moveTo(area.left() + 2.5 * unit, area.top() + 5 * unit);
    mark.lineTo(area.left() + 4.3 * unit, area.top() + 7 * unit);
    mark.lineTo(area.left() + 7.5 * unit, area.top() + 3 * unit);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, std::max(1.5, unit * 1.2)));
    painter.drawPath(mark);
    painter.restore();
}

// A filled arrow pointing right, in a square of the check width with 3/10
// of it as margins.
void DrawSubmenuArrow(QPainter& painter, const QRect& area, const QColor& colour) {
    const double margin = area.width() * 0.3;
    const QRectF box = QRectF(area).adjusted(margin, margin, -margin, -margin);
    QPainterPath arrow;
    arrow.moveTo(box.left(), box.top());
    arrow.lineTo(box.right(), box.center().y());
    arrow.lineTo(box.left(), box.bottom());
    arrow.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(arrow, colour);
    painter.restore();
}

} // namespace

CMenuToolBar::CMenuToolBar(CBitmapMenu& menu, std::vector<SMenuButton> buttons)
    : QWidget(&menu), m_menu(menu), m_keys(std::move(buttons)) {
    setFont(QApplication::font("QMenu"));
    setFocusPolicy(Qt::StrongFocus);
    // The menu window takes the mouse and hands it on (BitmapMenu.cpp).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each start() leads to at most one OnHover, and starting again while it runs begins the wait
    // anew.
    m_hover.setSingleShot(true);
    m_hover.setInterval(kHoverTime);
    connect(&m_hover, &QTimer::timeout, this, [this] { OnHover(); });
    show();
}

SMenuMetrics CMenuToolBar::Metrics() const {
    const int nText = fontMetrics().height();
    const int nCheck = std::max(kMinCheckWidth, nText);
    // A font height of 14 gives a check area of 16 and rows of 22; a height of 20 gives 20 and 26.
    return SMenuMetrics{nCheck, std::max(nText, nCheck) + kRowPadding, kSeparatorHeight, kTextGap,
                        kTextMargin};
}

std::vector<int> CMenuToolBar::TextWidths() const {
    std::vector<int> widths;
    for (const SMenuButton& button : Buttons())
        widths.push_back(
            fontMetrics().boundingRect(QRect(), kTextFlags, platform::qt::Utf8(button.strText)).width());
    return widths;
}

void CMenuToolBar::SetHot(int nItem) {
    const int nOld = m_keys.Hot();
    m_keys.SetHot(nItem);
    HotChanged(nOld);
}

void CMenuToolBar::HotChanged(int nOld) {
    const int nNew = m_keys.Hot();
    if (nNew == nOld)
        return;
    update();
    const SMenuButton* button = nNew >= 0 ? &Buttons()[nNew] : nullptr;
    const UINT uFlags = button && button->hSubMenu ? MF_POPUP : 0;
    // An item with a submenu is named by its position, a command by its ID: a submenu at index 2
    // sends 2 and MF_POPUP. With nothing hot the two words are 0 and 0xFFFF.
    SendMessageA(m_menu.m_hOwner, WM_MENUSELECT,
                 MAKEWPARAM(button ? (button->hSubMenu ? nNew : button->wID) : 0, button ? uFlags : 0xFFFF),
                 reinterpret_cast<LPARAM>(m_menu.GetMenu()));
}

void CMenuToolBar::MakeFirstHot() {
    if (m_keys.Hot() < 0) {
        // Down with nothing hot picks the first enabled item; if there is none, the hot item stays
        // -1 and HotChanged does nothing.
        m_keys.OnKey(enMenuKey::Down);
        HotChanged(-1);
    }
}

int CMenuToolBar::ItemAt(const QPoint& at) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (ToQRect(m_items[i]).contains(at))
            return static_cast<int>(i);
    return -1;
}

void CMenuToolBar::MouseMoved(const QPoint& at) {
    const int nItem = ItemAt(at);
    // Moves within the hot item return before the timer is restarted, so small movements don't put
    // off the hover. Separators and disabled items leave the earlier item hot.
    if (nItem < 0 || !Buttons()[nItem].IsEnabled() || nItem == m_keys.Hot())
        return;
    SetHot(nItem);
    m_hover.start();
}

void CMenuToolBar::MouseReleased(const QPoint& at) {
    const int nItem = ItemAt(at);
    if (nItem < 0 || !Buttons()[nItem].IsEnabled())
        return;
    SetHot(nItem);
    m_menu.Click(nItem, false);
}

void CMenuToolBar::OnHover() {
    // The item that is hot when the timer fires counts, even if a key has changed it since the
    // mouse moved.
    const int nHot = m_keys.Hot();
    if (nHot < 0)
        return;
    if (Buttons()[nHot].hSubMenu)
        m_menu.Click(nHot, false);
    else
        m_menu.CloseChildren();
}

void CMenuToolBar::DoAction(const SMenuKeyAction& action) {
    switch (action.kind) {
    case SMenuKeyAction::None:
    case SMenuKeyAction::AskOwner:
    case SMenuKeyAction::MakeHot: // CMenuKeys made it hot
        break;
    case SMenuKeyAction::Click:
        m_menu.Click(action.nItem, true);
        break;
    case SMenuKeyAction::CloseChain:
        m_menu.CloseChain();
        break;
    case SMenuKeyAction::CloseLevel:
        m_menu.CloseLevel();
        break;
    case SMenuKeyAction::Command:
        // Posted rather than sent, so the owner takes the command from its message queue and not
        // inside this call.
        PostMessageA(m_menu.m_hOwner, WM_COMMAND, static_cast<WPARAM>(action.nItem), 0);
        m_menu.CloseChain();
        break;
    }
}

void CMenuToolBar::keyPressEvent(QKeyEvent* event) {
    enMenuKey key = enMenuKey::Character;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = enMenuKey::Enter;
        break;
    case Qt::Key_Escape:
        key = enMenuKey::Escape;
        break;
    case Qt::Key_Left:
        key = enMenuKey::Left;
        break;
    case Qt::Key_Right:
        key = enMenuKey::Right;
        break;
    case Qt::Key_Up:
        key = enMenuKey::Up;
        break;
    case Qt::Key_Down:
        key = enMenuKey::Down;
        break;
    case Qt::Key_Alt:
        // A system key ends the menus.
        m_menu.CloseChain();
        return;
    default:
        if (event->text().isEmpty())
            return;
        break;
    }
    const QString text = event->text();
    // Anything but a single ASCII character becomes 0, which matches no mnemonic and so goes to
    // the owner.
    const char chCharacter =
        text.size() == 1 && text[0].unicode() < 0x80 ? static_cast<char>(text[0].unicode()) : 0;
    const int nOldHot = m_keys.Hot();
    SMenuKeyAction action = m_keys.OnKey(key, chCharacter);
    // OnKey has already moved the hot item, so the old one is read before it; the owner hears of
    // the change before the action runs.
    HotChanged(nOldHot);
    if (action.kind == SMenuKeyAction::AskOwner) {
        // Only the first UTF-8 byte is sent: 'é' goes out as 0xC3.
        const QByteArray bytes = text.toUtf8();
        const LRESULT lAnswer =
            SendMessageA(m_menu.m_hOwner, WM_MENUCHAR,
                         MAKEWPARAM(static_cast<BYTE>(bytes.isEmpty() ? 0 : bytes[0]), MF_POPUP),
                         reinterpret_cast<LPARAM>(m_menu.GetMenu()));
        action = m_keys.OnMenuChar(lAnswer);
    }
    DoAction(action);
}

void CMenuToolBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const SMenuMetrics metrics = Metrics();
    // Rows and buttons pair up by index, so m_items must not hold more entries than there are
    // buttons.
    for (size_t i = 0; i < m_items.size(); ++i) {
        const SMenuButton& button = Buttons()[i];
        const QRect row = ToQRect(m_items[i]);
        if (button.IsSeparator()) {
            painter.fillRect(row, colours.color(QPalette::Base));
            const int y = row.center().y();
            painter.setPen(colours.color(QPalette::Mid));
            painter.drawLine(row.left() + 1, y, row.right() - 1, y);
            painter.setPen(colours.color(QPalette::Light));
            painter.drawLine(row.left() + 1, y + 1, row.right() - 1, y + 1);
            continue;
        }
        const bool bHot = static_cast<int>(i) == m_keys.Hot();
        const QColor text = bHot ? colours.color(QPalette::HighlightedText) : colours.color(QPalette::Text);
        painter.fillRect(row, bHot ? colours.color(QPalette::Highlight) : colours.color(QPalette::Base));
        const QRect check(row.left(), row.top() + (row.height() - metrics.nCheckWidth) / 2,
                          metrics.nCheckWidth, metrics.nCheckWidth);
        if (button.IsChecked())
            DrawCheckMark(painter, check, text);
        // Ends a check width early to keep the text clear of the submenu arrow.
        const QRect textArea =
            row.adjusted(metrics.nCheckWidth + metrics.nTextGap, 0, -metrics.nCheckWidth, 0);
        const QString label = platform::qt::Utf8(button.strText);
        if (button.IsEnabled()) {
            painter.setPen(text);
            painter.drawText(textArea, kTextFlags, label);
        } else {
            // Embossed: a copy one pixel down and right in the highlight colour.
            painter.setPen(colours.color(QPalette::Light));
            painter.drawText(textArea.translated(1, 1), kTextFlags, label);
            painter.setPen(colours.color(QPalette::Disabled, QPalette::Text));
            painter.drawText(textArea, kTextFlags, label);
        }
        // QRect::right() is the last pixel inside, so + 1 gives the edge: in a row from 0 to 95
        // with a check width of 16 the arrow's square starts at 80.
        if (button.hSubMenu)
            DrawSubmenuArrow(painter,
                             QRect(row.right() + 1 - metrics.nCheckWidth, check.top(), metrics.nCheckWidth,
                                   metrics.nCheckWidth),
                             button.IsEnabled() ? text : colours.color(QPalette::Disabled, QPalette::Text));
    }
}
