#pragma once

// A module's resources for its toolkit forms: texts as QString, icons and
// bitmaps as QIcon and QPixmap, and controls found by their resource id (a
// form names each control by its id, so tests and screenshots find it).

#include <platform/menus.h>
#include <platform/qt/GuiApplication.h>
#include <platform/resources.h>

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace platform::qt {

// String id of the module in the thread's language; empty when missing.
VXQTAPI QString ResourceString(HINSTANCE hModule, UINT id);
// The dialog's caption and control texts (empty texts when it has none).
VXQTAPI DialogTexts ResourceDialogTexts(HINSTANCE hModule, UINT nDialogId);
// The picture behind an icon or bitmap handle (LoadIconA, LoadBitmapA), at
// its own size or the size given (an SVG is drawn at that size); null for
// any other handle.
VXQTAPI QPixmap PixmapOfHandle(const void* handle, QSize size = QSize());
// An icon with its picture at its own size and drawn at 16, 24, 32 and 48.
VXQTAPI QIcon ResourceIcon(HINSTANCE hModule, UINT id);
// The same for an icon handle (LoadIconA); null for any other handle.
VXQTAPI QIcon IconOfHandle(HICON hIcon);
VXQTAPI QPixmap ResourceBitmap(HINSTANCE hModule, UINT id);

// A popup menu of menu items (LoadMenuItems): each command's action is named
// by its id, greyed items are disabled, checked ones checked; popups open
// submenus.
VXQTAPI QMenu* BuildMenu(const std::vector<MenuItemData>& items, QWidget* parent = nullptr);
// The same for a menu handle (platform/menus.h) as it is now.
VXQTAPI QMenu* BuildMenu(HMENU hMenu, QWidget* parent = nullptr);

inline QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string Utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// Names a control by its resource id.
inline void SetControlId(QObject* control, int id) {
    control->setObjectName(QString::number(id));
}
// The control of that id inside the window, or null.
template <typename T> T* FindControl(const QWidget* window, int id) {
    return window->findChild<T*>(QString::number(id));
}

} // namespace platform::qt
