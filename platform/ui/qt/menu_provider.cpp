// The GUI's plain popup menu (TrackPopupMenu): the menu handle's items as a
// QMenu, run on the GUI thread at the point asked for.
#include "qt_providers.h"

#include <platform/menus.h>
#include <platform/qt/Resources.h>

#include <QApplication>
#include <QMenu>

#include <memory>

namespace platform::qt {

namespace {

class MenuProvider : public IVxMenuProvider {
public:
    UINT TrackPopup(HMENU hMenu, UINT uFlags, int x, int y, HWND /*hWnd*/) override {
        UINT command = 0;
        auto show = [&] {
            const std::unique_ptr<QMenu> menu(BuildMenu(hMenu));
            const QSize size = menu->sizeHint();
            QPoint at(x, y);
            if (uFlags & TPM_RIGHTALIGN)
                at.rx() -= size.width();
            else if (uFlags & TPM_CENTERALIGN)
                at.rx() -= size.width() / 2;
            if (uFlags & TPM_BOTTOMALIGN)
                at.ry() -= size.height();
            else if (uFlags & TPM_VCENTERALIGN)
                at.ry() -= size.height() / 2;
            if (const QAction* chosen = menu->exec(at))
                command = chosen->objectName().toUInt();
        };
        if (IsGuiThread())
            show();
        else
            QMetaObject::invokeMethod(qApp, show, Qt::BlockingQueuedConnection);
        return command;
    }
};

} // namespace

void InstallMenuProvider() {
    VxSetMenuProvider(std::make_shared<MenuProvider>());
}

} // namespace platform::qt
