// The GUI's popup menu and notification icons: TrackPopupMenu runs the
// menu handle as a QMenu placed by its flags and hands back the command
// chosen; offscreen there is no tray, so an icon cannot be added.
#include "platform/ui/qt/tests/qt_test_support.h"

#include <platform/menus.h>
#include <platform/qt/Resources.h>
#include <platform/shellapi.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the shell calls against the offscreen platform. The popup test opens the same submenu with
// three sets of flags, lets a timer choose command 303 from inside the menu's own loop, and
// compares the recorded geometry with the point asked for. The tray test expects adding an icon to
// fail with ERROR_NOT_READY.
TEST(ShellQt, APopupMenuIsPlacedByItsFlagsAndAnswersTheCommandChosen) {
    const HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCEA(300));
    ASSERT_TRUE(bar);
    const HMENU tray = GetSubMenu(bar, 0);
    struct Case {
        UINT flags;
        bool rightEdgeAtX;
        bool bottomEdgeAtY;
    } cases[] = {{TPM_RETURNCMD, false, false},
                 {TPM_RETURNCMD | TPM_RIGHTALIGN, true, false},
                 {TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, true, true}};
    const QPoint at = QApplication::primaryScreen()->geometry().center();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        QRect placed;
        // TrackPopupMenu returns only once the menu has closed, so the choice must come from a
        // timer that polls until the popup is visible.
        QTimer choose;
        QObject::connect(&choose, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            choose.stop();
            // Taken before the key press, which closes the menu.
            placed = menu->geometry();
            menu->setActiveAction(menu->findChild<QAction*>("303"));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        choose.start(10);
        EXPECT_EQ(TrackPopupMenu(tray, c.flags, at.x(), at.y(), 0, nullptr, nullptr), 303);
        ASSERT_TRUE(placed.isValid());
        // QRect::right() is left + width - 1: a menu 100 wide that ends at x = 400 has left 300
        // and right() 399, hence the + 1. The same holds for bottom().
        EXPECT_EQ(c.rightEdgeAtX ? placed.right() + 1 : placed.left(), at.x());
        EXPECT_EQ(c.bottomEdgeAtY ? placed.bottom() + 1 : placed.top(), at.y());
    }
    DestroyMenu(bar);
}

TEST(ShellQt, OffscreenThereIsNoTray) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.uID = 1;
    data.uFlags = NIF_ICON | NIF_TIP;
    data.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(10));
    // Cleared so that the error read below must come from this call.
    SetLastError(0);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
}

} // namespace
