// The bitmap menu as a Qt window, offscreen: the owner's messages, keys
// (Escape closes every level, Left only the innermost, mnemonics with one
// or two matches, the owner's answer to a character nobody has), the mouse
// (a click runs an item, resting on an item opens its submenu), and the
// window placed up and left near the screen's bottom-right corner.
#include "client/app/menu/BitmapMenu.h"

#include <platform/menus.h>
#include <platform/resources.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The owner window: records the menu messages it gets and answers
// WM_MENUCHAR as the test says.
struct Owner {
    Owner() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = "BitmapMenuOwner";
        RegisterClassA(&windowClass);
        hWnd = CreateWindowA("BitmapMenuOwner", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Owner() { DestroyWindow(hWnd); }

    static LRESULT CALLBACK Procedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
        if (owner && uMsg != WM_COMMAND && uMsg >= WM_INITMENU && uMsg <= WM_EXITMENULOOP)
            owner->messages.push_back(uMsg);
        if (owner && uMsg == WM_MENUCHAR)
            return owner->menuCharAnswer;
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);
    }

    // The commands posted to it since the last look.
    std::vector<WPARAM> TakeCommands() {
        std::vector<WPARAM> commands;
        MSG msg;
        while (PeekMessageA(&msg, hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            commands.push_back(msg.wParam);
        return commands;
    }
    size_t Count(UINT message) const { return std::count(messages.begin(), messages.end(), message); }

    HWND hWnd = nullptr;
    std::vector<UINT> messages;
    LRESULT menuCharAnswer = 0;
};

// Acts from inside the menu's own loop, step after step: each step waits
// until it is ready, then acts. An act runs as a posted call, so one that
// opens a submenu (a loop of its own) does not keep the next from running.
struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
};

class Steps {
public:
    explicit Steps(std::vector<Step> steps) : m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_next == m_steps.size() || !m_steps[m_next].ready())
                return;
            QMetaObject::invokeMethod(&m_timer, m_steps[m_next++].act, Qt::QueuedConnection);
        });
        m_timer.start(10);
    }
    bool AllDone() const { return m_next == m_steps.size(); }

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_timer;
};

// Keys go where the keyboard is: the innermost menu's tool bar.
void Key(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
}

void Type(char character) {
    QTest::keyClick(QApplication::focusWidget(), character);
}

// The innermost menu is shown, and is a submenu or not.
bool InnermostIs(bool submenu) {
    CBitmapMenu* menu = CBitmapMenu::Innermost();
    return menu && menu->IsOpen() && (menu->Parent() != nullptr) == submenu;
}

class BitmapMenu : public testing::Test {
protected:
    void SetUp() override {
        SetThreadUILanguage(VX_LANGID_ENGLISH);
        m_bar = LoadMenuA(nullptr, MAKEINTRESOURCEA(300));
        ASSERT_TRUE(m_bar);
        m_menu.SetMenu(GetSubMenu(m_bar, 0));
    }
    void TearDown() override {
        DestroyMenu(m_bar);
        SetThreadUILanguage(0);
    }

    BOOL Track(int x = 100, int y = 100) { return m_menu.TrackPopupMenu(0, x, y, m_owner.hWnd); }

    Owner m_owner;
    HMENU m_bar = nullptr;
    CBitmapMenu m_menu{22, FALSE, LoadBitmapA(nullptr, MAKEINTRESOURCEA(11))};
};

// Menu 300's popup: "&Settings..." 301, a separator, "&More" (submenu:
// "&Help" 302 greyed), "&Close" 303 checked.

TEST_F(BitmapMenu, EscapeClosesEveryLevel) {
    Steps steps({{[] { return InnermostIs(false); }, [] { Type('m'); }},
                 {[] { return InnermostIs(true); }, [] { Key(Qt::Key_Escape); }}});
    ASSERT_TRUE(Track());
    EXPECT_TRUE(steps.AllDone());
    EXPECT_EQ(CBitmapMenu::Innermost(), nullptr);
    EXPECT_FALSE(m_menu.isVisible());
    EXPECT_EQ(m_owner.Count(WM_INITMENU), 1u);
    EXPECT_EQ(m_owner.Count(WM_INITMENUPOPUP), 1u);
    EXPECT_EQ(m_owner.Count(WM_ENTERMENULOOP), 2u);
    EXPECT_EQ(m_owner.Count(WM_EXITMENULOOP), 2u);
    EXPECT_TRUE(m_owner.TakeCommands().empty());
}

TEST_F(BitmapMenu, LeftClosesOnlyTheInnermost) {
    bool parentStayed = false;
    Steps steps({{[] { return InnermostIs(false); }, [] { Type('m'); }},
                 {[] { return InnermostIs(true); }, [] { Key(Qt::Key_Left); }},
                 {[] { return InnermostIs(false); },
                  [&] {
                      parentStayed = m_menu.IsOpen() && m_menu.HotItem() == 2;
                      Key(Qt::Key_Up);
                      Key(Qt::Key_Return);
                  }}});
    ASSERT_TRUE(Track());
    EXPECT_TRUE(steps.AllDone());
    EXPECT_TRUE(parentStayed) << "the parent menu stays open with its item hot";
    EXPECT_EQ(m_owner.TakeCommands(), std::vector<WPARAM>{301}) << "Up from More is Settings";
}

TEST_F(BitmapMenu, AMnemonicWithTwoMatchesMovesTheHighlightAndWithOneRunsTheItem) {
    const HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 11, "&Settings...");
    AppendMenuA(menu, MF_STRING, 12, "&Stop");
    AppendMenuA(menu, MF_STRING, 13, "&Help");
    m_menu.SetMenu(menu);
    std::vector<int> hot;
    Steps steps({{[] { return InnermostIs(false); },
                  [&] {
                      for (const char key : {'s', 'S', 's'}) {
                          Type(key);
                          hot.push_back(m_menu.HotItem());
                      }
                      Type('h');
                  }}});
    ASSERT_TRUE(Track());
    EXPECT_TRUE(steps.AllDone());
    EXPECT_EQ(hot, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(m_owner.TakeCommands(), std::vector<WPARAM>{13});
    EXPECT_EQ(m_owner.Count(WM_MENUSELECT), 4u) << "each change of the hot item";
    DestroyMenu(menu);
}

TEST_F(BitmapMenu, ACharacterNoItemHasIsTheOwnersToAnswer) {
    struct Case {
        LRESULT answer;
        bool closes;
        std::vector<WPARAM> commands;
    } cases[] = {{MAKELONG(303, MNC_EXECUTE), true, {303}},
                 {MAKELONG(0, MNC_CLOSE), true, {}},
                 {MAKELONG(0, MNC_IGNORE), false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(HIWORD(c.answer));
        m_owner.menuCharAnswer = c.answer;
        bool stillOpen = false;
        Steps steps({{[] { return InnermostIs(false); },
                      [&] {
                          Type('x');
                          stillOpen = m_menu.IsOpen();
                          if (stillOpen)
                              Key(Qt::Key_Escape);
                      }}});
        ASSERT_TRUE(Track());
        EXPECT_EQ(stillOpen, !c.closes);
        EXPECT_EQ(m_owner.TakeCommands(), c.commands);
        EXPECT_EQ(m_owner.Count(WM_MENUCHAR), static_cast<size_t>(&c - cases + 1)) << "asked once each time";
    }
}

TEST_F(BitmapMenu, AClickRunsAnItemAndRestingOnASubmenusItemOpensIt) {
    bool opened = false;
    Steps steps({{[] { return InnermostIs(false); },
                  [&] { QTest::mouseMove(&m_menu, m_menu.mapFromGlobal(m_menu.ItemRect(2).center())); }},
                 {[&] { return opened = InnermostIs(true); },
                  [&] {
                      // The submenu has the mouse: the click reaches the parent through it.
                      CBitmapMenu* sub = CBitmapMenu::Innermost();
                      const QPoint close = sub->mapFromGlobal(m_menu.ItemRect(3).center());
                      QTest::mousePress(sub, Qt::LeftButton, {}, close);
                      QTest::mouseRelease(sub, Qt::LeftButton, {}, close);
                  }}});
    ASSERT_TRUE(Track());
    EXPECT_TRUE(opened);
    EXPECT_EQ(m_owner.TakeCommands(), std::vector<WPARAM>{303});
}

TEST_F(BitmapMenu, AClickOutsideClosesTheMenusAndAReleaseAloneDoesNothing) {
    Steps steps({{[] { return InnermostIs(false); },
                  [&] {
                      // The release of the button that opened the menu.
                      QTest::mouseRelease(&m_menu, Qt::RightButton, {},
                                          m_menu.mapFromGlobal(m_menu.ItemRect(0).center()));
                      QTest::mouseClick(&m_menu, Qt::LeftButton, {}, QPoint(-20, -20));
                  }}});
    ASSERT_TRUE(Track());
    EXPECT_TRUE(m_owner.TakeCommands().empty());
}

TEST_F(BitmapMenu, NearTheBottomRightCornerItOpensUpAndToTheLeft) {
    const QRect screen = QApplication::primaryScreen()->geometry();
    const QPoint corner = screen.bottomRight() - QPoint(4, 4);
    QRect placed;
    Steps steps({{[] { return InnermostIs(false); },
                  [&] {
                      placed = m_menu.geometry();
                      Key(Qt::Key_Escape);
                  }}});
    ASSERT_TRUE(Track(corner.x(), corner.y()));
    EXPECT_EQ(placed.right() + 1, corner.x()) << "its right edge at the point";
    EXPECT_EQ(placed.bottom() + 1, corner.y()) << "its bottom edge at the point";
}

TEST_F(BitmapMenu, ThePictureStripIsDrawnAndBelowItWhite) {
    QImage picture;
    int itemLeft = 0;
    Steps steps({{[] { return InnermostIs(false); },
                  [&] {
                      picture = m_menu.grab().toImage();
                      itemLeft = m_menu.ItemRect(0).left() - m_menu.geometry().left();
                      Key(Qt::Key_Escape);
                  }}});
    ASSERT_TRUE(Track());
    // Bitmap 11 is a 4 by 4 picture; the strip below it is white, the items
    // start right of the strip.
    EXPECT_EQ(picture.pixelColor(3 + 1, 3 + 10), QColor(Qt::white));
    EXPECT_NE(picture.pixelColor(3 + 1, 3 + 1), QColor(Qt::white));
    EXPECT_EQ(itemLeft, 3 + 22);
}

} // namespace
