// VxClient's windows for vxshot, built inside VxClient's picture module
// (lib/vxshot_client_pictures.so), so that they find VxClient's resources:
// the tray menu (the bitmap menu with its picture strip, its second item
// hot) and the status sheet.
#include "client/app/ResourceText.h"
#include "client/app/StatusSheet.h"
#include "client/app/menu/BitmapMenu.h"

#include <platform/menus.h>
#include <platform/resources.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <cstring>

namespace {

constexpr UINT IDR_TRAY_MENU = 1020;
constexpr UINT ID_EXIT_DIRECT = 1021;
constexpr UINT IDB_MENU_STRIP = 223;
constexpr UINT IDS_APP_NAME = 113;

// The menu as the tray shows it outside Direct Mode, grabbed from inside its
// own loop.
QWidget* TrayMenu() {
    const HMENU bar = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_TRAY_MENU));
    const HMENU menu = GetSubMenu(bar, 0);
    DeleteMenu(menu, ID_EXIT_DIRECT, MF_BYCOMMAND);
    CBitmapMenu bitmapMenu(22, FALSE, LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDB_MENU_STRIP)));
    bitmapMenu.SetMenu(menu);
    QPixmap picture;
    QTimer::singleShot(0, &bitmapMenu, [&] {
        QWidget* toolBar = bitmapMenu.focusWidget();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(toolBar, &down);
        QCoreApplication::sendEvent(toolBar, &down);
        picture = bitmapMenu.grab();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(toolBar, &escape);
    });
    bitmapMenu.TrackPopupMenu(0, 0, 0, nullptr);
    DestroyMenu(bar);
    auto* label = new QLabel;
    label->setPixmap(picture);
    label->setWindowTitle(QString());
    label->setProperty("vxshot-frameless", true);
    return label;
}

QWidget* Sheet() {
    auto* sheet = new CStatusSheet(LoadText(IDS_APP_NAME), "1.00.00.00");
    sheet->setAttribute(Qt::WA_DeleteOnClose, false); // vxshot owns it
    return sheet;
}

} // namespace

// The window of a VxClient shot ("tray-menu", "status-sheet"), or null.
extern "C" __attribute__((visibility("default"))) QWidget* VxShotClientWindow(const char* pszName) {
    if (!std::strcmp(pszName, "tray-menu"))
        return TrayMenu();
    if (!std::strcmp(pszName, "status-sheet"))
        return Sheet();
    return nullptr;
}
