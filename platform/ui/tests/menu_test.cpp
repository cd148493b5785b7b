// Menu handles: a menu resource loaded with its submenus, items found by
// position and by command (through submenus), their texts, states and
// changes, the errors of bad handles and missing items, menus used from
// several threads, and TrackPopupMenu through its provider.
#include "platform/ui/tests/plain_window.h"

#include <platform/kernel.h>
#include <platform/menus.h>
#include <platform/resources.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The test program's menu 300 (platform/resources/tests/program):
//   popup "Tray": 301 "&Settings...", separator, popup "&More" (302 "&Help"
//   grayed), 303 "&Close" checked.
constexpr UINT kMenu = 300;

// Exercises the menu functions on menu 300 of the test program and on menus built by hand. The
// fixture loads the menu in English for each test and keeps two handles: the bar, and its one
// submenu, which the bar owns. Items are addressed by position within one menu, or by command,
// which also searches the submenus below it. The last tests share the loaded menu between threads,
// and replace the provider that TrackPopupMenu asks.
std::string ItemText(HMENU menu, UINT item, BOOL byPosition) {
    char text[64] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    // Goes in as the size of the buffer and comes back as the number of characters copied, which
    // the returned string relies on.
    info.cch = sizeof text;
    return GetMenuItemInfoA(menu, item, byPosition, &info) ? std::string(text, info.cch) : "<none>";
}

class Menus : public testing::Test {
protected:
    void SetUp() override {
        // Must come before LoadMenuA, since the texts are taken in the thread's language at
        // loading.
        SetThreadUILanguage(VX_LANGID_ENGLISH);
        m_bar = LoadMenuA(nullptr, MAKEINTRESOURCEA(kMenu));
        ASSERT_TRUE(m_bar);
        m_tray = GetSubMenu(m_bar, 0);
        ASSERT_TRUE(m_tray);
    }
    void TearDown() override {
        // A test may have destroyed the bar itself. m_tray needs no call of its own, because it
        // goes with the bar.
        if (IsMenu(m_bar))
            DestroyMenu(m_bar);
        SetThreadUILanguage(0);
    }

    HMENU m_bar = nullptr;
    HMENU m_tray = nullptr;
};

TEST_F(Menus, ALoadedMenuHoldsTheResourceItemsInOrder) {
    EXPECT_EQ(GetMenuItemCount(m_bar), 1);
    EXPECT_EQ(ItemText(m_bar, 0, TRUE), "Tray");
    // An item that opens a submenu has no command, so GetMenuItemID answers -1 for it. Its state
    // carries the submenu's item count in the high byte: one item gives MF_POPUP | 0x100.
    struct Case {
        int position;
        UINT id;
        UINT state;
        std::string text;
    } cases[] = {
        {0, 301, MF_ENABLED, "&Settings..."},
        {1, 0, MF_SEPARATOR, ""},
        {2, static_cast<UINT>(-1), MF_POPUP | (1u << 8), "&More"}, // a submenu of one item
        {3, 303, MF_CHECKED, "&Close"},
    };
    ASSERT_EQ(GetMenuItemCount(m_tray), 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(GetMenuItemID(m_tray, c.position), c.id);
        EXPECT_EQ(GetMenuState(m_tray, c.position, MF_BYPOSITION), c.state);
        // Filled beforehand so that the separator's case proves an empty string was written, not
        // that the buffer was left alone.
        char text[32] = "untouched";
        EXPECT_EQ(GetMenuStringA(m_tray, c.position, text, sizeof text, MF_BYPOSITION),
                  static_cast<int>(c.text.size()));
        EXPECT_EQ(text, c.text);
    }
    const HMENU more = GetSubMenu(m_tray, 2);
    ASSERT_TRUE(more);
    EXPECT_EQ(GetMenuItemID(more, 0), 302u);
    // A grayed item reports both bits, although the resource only says grayed.
    EXPECT_EQ(GetMenuState(more, 0, MF_BYPOSITION), MF_GRAYED | MF_DISABLED);
    EXPECT_EQ(GetSubMenu(m_tray, 0), nullptr) << "an item without a submenu";
}

TEST_F(Menus, ACommandIsFoundThroughSubmenus) {
    // The bar itself holds just "Tray"; 302 is two levels further down.
    EXPECT_EQ(ItemText(m_bar, 302, FALSE), "&Help");
    EXPECT_EQ(ItemText(m_tray, 303, FALSE), "&Close");
    // The return value is the state before the change, which is why it still says grayed; the new
    // state is read on its own afterwards.
    EXPECT_EQ(EnableMenuItem(m_bar, 302, MF_BYCOMMAND | MF_ENABLED),
              static_cast<BOOL>(MF_GRAYED | MF_DISABLED));
    EXPECT_EQ(GetMenuState(m_bar, 302, MF_BYCOMMAND), MF_ENABLED);
    EXPECT_EQ(CheckMenuItem(m_bar, 303, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(m_bar, 301, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    // Command 301 was checked through the bar and is read here through the submenu: both handles
    // reach the same item.
    EXPECT_EQ(GetMenuState(m_tray, 0, MF_BYPOSITION), MF_CHECKED);
}

TEST_F(Menus, TheMenuIsInTheThreadsLanguage) {
    SetThreadUILanguage(VX_LANGID_JAPANESE);
    // The fixture's menu was loaded in English and stays so; the new language shows in a menu
    // loaded after the switch.
    const HMENU japanese = LoadMenuA(nullptr, MAKEINTRESOURCEA(kMenu));
    ASSERT_TRUE(japanese);
    EXPECT_EQ(ItemText(GetSubMenu(japanese, 0), 303, FALSE), "閉じる(&C)");
    DestroyMenu(japanese);
}

TEST_F(Menus, RemoveKeepsASubmenuAndDeleteDestroysIt) {
    const HMENU more = GetSubMenu(m_tray, 2);
    ASSERT_TRUE(RemoveMenu(m_tray, 2, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(more)) << "the caller owns what it removed";
    EXPECT_EQ(GetMenuItemID(m_tray, 2), 303u) << "the items after it move up";
    EXPECT_EQ(GetMenuState(m_bar, 302, MF_BYCOMMAND), static_cast<UINT>(-1)) << "no longer found through it";

    // The removal left three items, so the submenu returns at position 3, which is where
    // DeleteMenu finds it.
    ASSERT_TRUE(AppendMenuA(m_tray, MF_POPUP, reinterpret_cast<UINT_PTR>(more), "&More"));
    ASSERT_TRUE(DeleteMenu(m_tray, 3, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(more));

    // Given the bar, but the item is deleted from the submenu that holds it, leaving the separator
    // and 303.
    ASSERT_TRUE(DeleteMenu(m_bar, 301, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(m_tray), 2);
    EXPECT_EQ(GetMenuItemID(m_tray, 0), 0u) << "the separator is first now";

    ASSERT_TRUE(DestroyMenu(m_bar));
    EXPECT_FALSE(IsMenu(m_tray)) << "a menu's submenus go with it";
}

TEST_F(Menus, AMenuBuiltByHand) {
    const HMENU sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(sub, MF_STRING, 12, "Inner"));
    const HMENU menu = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING | MF_GRAYED, 10, "Grey"));
    ASSERT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
    // From here on sub belongs to menu: destroying menu at the end destroys it too.
    ASSERT_TRUE(AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Sub"));
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING | MF_CHECKED, 11, "Checked"));

    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU;
    // GetMenuItemInfoA reports id 0 for the item with a submenu, unlike GetMenuItemID, which
    // answers -1 for such an item in the loaded menu.
    struct Case {
        UINT position;
        UINT id;
        UINT type;
        UINT state;
        HMENU sub;
    } cases[] = {{0, 10, MFT_STRING, MFS_GRAYED, nullptr},
                 {1, 0, MFT_SEPARATOR, MFS_ENABLED, nullptr},
                 {2, 0, MFT_STRING, MFS_ENABLED, sub},
                 {3, 11, MFT_STRING, MFS_CHECKED, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_TRUE(GetMenuItemInfoA(menu, c.position, TRUE, &info));
        EXPECT_EQ(info.wID, c.id);
        EXPECT_EQ(info.fType, c.type);
        EXPECT_EQ(info.fState, c.state);
        EXPECT_EQ(info.hSubMenu, c.sub);
    }
    EXPECT_EQ(ItemText(menu, 12, FALSE), "Inner");

    SetLastError(0);
    // A menu within itself would be a loop for every search through submenus.
    EXPECT_FALSE(AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), "Itself"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    EXPECT_FALSE(AppendMenuA(menu, MF_POPUP, 1234, "Not a menu"));
    // Neither refused append left an item behind.
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    DestroyMenu(menu);
    EXPECT_FALSE(IsMenu(sub));
}

TEST_F(Menus, TextsAreCutToTheBufferAndTheirLengthCanBeAsked) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    // dwTypeData is null here, so nothing is copied and cch returns the full length:
    // "&Settings..." has 12 characters.
    ASSERT_TRUE(GetMenuItemInfoA(m_tray, 0, TRUE, &info));
    EXPECT_EQ(info.cch, 12u) << "no buffer: the length";

    // Five bytes hold four characters and the terminator, so "&Settings..." is cut to "&Set".
    char text[5] = "xxxx";
    info.dwTypeData = text;
    info.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfoA(m_tray, 0, TRUE, &info));
    EXPECT_STREQ(text, "&Set");
    // With a buffer, cch is the number of characters copied, not the full length of 12.
    EXPECT_EQ(info.cch, 4u);
    EXPECT_EQ(GetMenuStringA(m_tray, 301, nullptr, 0, MF_BYCOMMAND), 12);
}

TEST_F(Menus, BadHandlesAndMissingItemsFail) {
    const HMENU gone = CreatePopupMenu();
    DestroyMenu(gone);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID;
    // Handle errors and item errors are told apart. Position 4 is just past the last of four
    // items, and a separator, though its id reads as 0, is not found as command 0.
    struct Case {
        const char* what;
        HMENU menu;
        UINT item;
        UINT flags;
        DWORD error;
    } cases[] = {
        {"a destroyed menu", gone, 0, MF_BYPOSITION, ERROR_INVALID_MENU_HANDLE},
        {"no menu", nullptr, 0, MF_BYPOSITION, ERROR_INVALID_MENU_HANDLE},
        {"a position past the end", m_tray, 4, MF_BYPOSITION, ERROR_MENU_ITEM_NOT_FOUND},
        {"a command nobody has", m_bar, 999, MF_BYCOMMAND, ERROR_MENU_ITEM_NOT_FOUND},
        {"a separator's command 0", m_tray, 0, MF_BYCOMMAND, ERROR_MENU_ITEM_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_FALSE(GetMenuItemInfoA(c.menu, c.item, c.flags & MF_BYPOSITION, &info));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
        EXPECT_EQ(GetMenuState(c.menu, c.item, c.flags), static_cast<UINT>(-1));
        // The result is -1 because 0 is a valid answer: the previous state of an enabled item.
        EXPECT_EQ(EnableMenuItem(c.menu, c.item, c.flags | MF_GRAYED), -1);
        EXPECT_FALSE(RemoveMenu(c.menu, c.item, c.flags));
    }
    EXPECT_EQ(GetMenuItemCount(gone), -1);
    EXPECT_FALSE(DestroyMenu(gone));
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(999)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    // Item 0 exists and the handle is good, so the wrong structure size alone causes this failure.
    info.cbSize = 4;
    EXPECT_FALSE(GetMenuItemInfoA(m_tray, 0, TRUE, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Menus, ThreadsBuildReadAndDestroyMenusAtOnce) {
    constexpr int kRounds = 300;
    // Each thread builds menus of its own, with ids from its base (1000 to 1004 for the first),
    // while all of them read the fixture's menu.
    auto work = [this](UINT base) {
        for (int round = 0; round < kRounds; ++round) {
            const HMENU menu = CreatePopupMenu();
            for (UINT i = 0; i < 5; ++i)
                AppendMenuA(menu, MF_STRING, base + i, "item");
            EnableMenuItem(menu, base + 2, MF_BYCOMMAND | MF_GRAYED);
            // The result is not needed; the call makes the threads search one shared menu while
            // others are created and destroyed.
            GetMenuState(m_bar, 303, MF_BYCOMMAND);
            if (GetMenuItemCount(menu) != 5 ||
                GetMenuState(menu, base + 2, MF_BYCOMMAND) != (MF_GRAYED | MF_DISABLED))
                ADD_FAILURE() << "menu " << base << " round " << round;
            DestroyMenu(menu);
        }
    };
    std::vector<std::thread> threads;
    for (UINT t = 0; t < 4; ++t)
        threads.emplace_back(work, 1000 * (t + 1));
    // Joined before the test ends, since TearDown destroys the menu that the threads read.
    for (std::thread& thread : threads)
        thread.join();
}

// A provider that answers with a command and says where it was asked.
struct AnsweringProvider : IVxMenuProvider {
    explicit AnsweringProvider(UINT answer) : answer(answer) {}
    UINT TrackPopup(HMENU hMenu, UINT uFlags, int x, int y, HWND hWnd) override {
        // Keeps the arguments as they arrived, for the test to compare after the call.
        asked = {hMenu, uFlags, x, y, hWnd};
        return answer;
    }
    struct Asked {
        HMENU menu = nullptr;
        UINT flags = 0;
        int x = 0, y = 0;
        HWND owner = nullptr;
    } asked;
    UINT answer;
};

TEST_F(Menus, TrackPopupMenuAsksTheProviderAndDeliversTheCommand) {
    // No provider is installed yet, so the first call has to fail.
    SetLastError(0);
    EXPECT_FALSE(TrackPopupMenu(m_tray, 0, 10, 20, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << "a process without a GUI";

    const uitest::PlainWindow window;
    const HWND owner = window.Handle();
    ASSERT_TRUE(owner);

    // With TPM_RETURNCMD the result is the command itself, or 0 if none was chosen, and nothing is
    // posted. Without it the result is TRUE either way, and a chosen command goes to the owner as
    // WM_COMMAND: 301 is posted, 0 is not.
    struct Case {
        UINT answer;
        UINT flags;
        BOOL result;
        bool posted;
    } cases[] = {{303, TPM_RETURNCMD, 303, false},
                 {0, TPM_RETURNCMD, 0, false},
                 {301, TPM_RIGHTALIGN, TRUE, true},
                 {0, 0, TRUE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // A new provider for each case, so what was asked cannot be left over from the one before.
        auto provider = std::make_shared<AnsweringProvider>(c.answer);
        VxSetMenuProvider(provider);
        EXPECT_EQ(TrackPopupMenu(m_tray, c.flags, 10, 20, 0, owner, nullptr), c.result);
        EXPECT_EQ(provider->asked.menu, m_tray);
        EXPECT_EQ(provider->asked.flags, c.flags);
        EXPECT_EQ(provider->asked.x, 10);
        EXPECT_EQ(provider->asked.y, 20);
        EXPECT_EQ(provider->asked.owner, owner);
        MSG msg{};
        // Filters for WM_COMMAND alone and removes it, so that it cannot count for the next case.
        const bool posted = PeekMessageA(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE);
        EXPECT_EQ(posted, c.posted);
        if (posted) {
            EXPECT_EQ(msg.wParam, static_cast<WPARAM>(c.answer));
        }
    }
    VxSetMenuProvider(nullptr);
    // The provider is gone again, yet the error names the handle: a bad handle is reported ahead
    // of the lack of a GUI.
    EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(0x1234), 0, 0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
}

} // namespace
