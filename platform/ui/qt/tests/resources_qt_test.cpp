// A module's resources as Qt objects: a menu resource as a popup menu with
// its commands by id, and pictures from their handles.
#include <platform/qt/Resources.h>

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace platform::qt;

// Turns resources of the test program into Qt objects and checks the result. Menu 300 goes from
// LoadMenuItems through BuildMenu to a QMenu whose actions carry their command id as object name,
// and icon or bitmap handles become pixmaps, null where there is no picture.
TEST(ResourcesQt, AMenuResourceAsAPopupMenu) {
    SetThreadUILanguage(VX_LANGID_JAPANESE);
    const auto items = platform::LoadMenuItems(nullptr, 300);
    // Reset before BuildMenu runs: the texts were fixed at loading, so the menu is still Japanese.
    SetThreadUILanguage(0);
    ASSERT_TRUE(items);
    std::unique_ptr<QMenu> bar(BuildMenu(*items));
    ASSERT_EQ(bar->actions().size(), 1);
    QMenu* tray = bar->actions()[0]->menu();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->title(), "トレイ");
    const QList<QAction*> actions = tray->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->objectName(), "301");
    EXPECT_EQ(actions[0]->text(), "設定(&S)...");
    EXPECT_TRUE(actions[1]->isSeparator());
    // Command 302 sits one level down, in the submenu of the third action.
    QAction* help = actions[2]->menu()->findChild<QAction*>("302");
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->isEnabled()) << "greyed";
    EXPECT_TRUE(actions[3]->isChecked());
}

TEST(ResourcesQt, PicturesFromTheirHandles) {
    const QPixmap icon = PixmapOfHandle(LoadIconA(nullptr, MAKEINTRESOURCEA(10)));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(4, 4));
    EXPECT_EQ(icon.toImage().pixelColor(1, 1), QColor("#cc0000"));
    EXPECT_FALSE(ResourceBitmap(nullptr, 11).isNull());
    EXPECT_TRUE(ResourceIcon(nullptr, 99).isNull());
    int notAPicture = 0;
    EXPECT_TRUE(PixmapOfHandle(&notAPicture).isNull());
}

} // namespace
