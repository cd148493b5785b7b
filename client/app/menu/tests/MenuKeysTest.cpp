// The bitmap menu's tool bar without pixels: its buttons made from a menu,
// the sizes of its rows and window, and the keys: Enter and Right, the
// arrows, Escape and Left, and the "&" mnemonics with one match, several
// matches, or none (then the owner's answer).
#include "client/app/menu/MenuButtons.h"
#include "client/app/menu/MenuLayout.h"

#include <gtest/gtest.h>

namespace {

using Action = SMenuKeyAction;

// The defaults give an enabled item without a submenu, so a test names a state or a handle only
// where it matters. MFS_ENABLED is 0, the value the submenu's item passes by hand to reach the
// last parameter.
SMenuButton Item(UINT id, const char* text, UINT state = MFS_ENABLED, HMENU sub = nullptr) {
    return SMenuButton{id, MFT_STRING, state, sub, text};
}
SMenuButton Separator() {
    return SMenuButton{0, MFT_SEPARATOR, MFS_ENABLED, nullptr, ""};
}

// "&Settings", "&Help", separator, "&Stop" greyed, "S&ave", "Sub&menu" (a
// submenu), "&Sync": two enabled items answer 's'.
std::vector<SMenuButton> Buttons() {
    // No menu stands behind this handle: it is a made-up non-null value that marks the item as one
    // with a submenu.
    const HMENU sub = reinterpret_cast<HMENU>(0x99);
    // The key tests name an item by its index in this list and not by its wID: 0 Settings, 1 Help,
    // 2 the separator, 3 Stop, 4 Save, 5 Submenu, 6 Sync.
    return {Item(1, "&Settings"),
            Item(2, "&Help"),
            Separator(),
            Item(3, "&Stop", MFS_GRAYED),
            Item(4, "S&ave && close"),
            Item(0, "Sub&menu", 0, sub),
            Item(5, "&Sync")};
}

TEST(MenuButtons, MnemonicsAreTheLetterAfterASingleAmpersand) {
    struct Case {
        const char* text;
        // A mnemonic of 0 stands for none. In "Save && &Close" the doubled ampersand is passed
        // over and the C after the single one counts, in lower case.
        char mnemonic;
    } cases[] = {{"&Settings...", 's'}, {"E&xit", 'x'},    {"Save && &Close", 'c'},
                 {"No mnemonic", 0},    {"Trailing &", 0}, {"設定(&S)...", 's'},
                 {"&&Literal", 0},      {"&9 lives", '9'}, {"&ç", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MenuMnemonic(c.text), c.mnemonic) << c.text;
}

TEST(MenuButtons, TheButtonsCopyTheMenusItems) {
    const HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 30, "Inner");
    const HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 10, "&Open");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 11, "&Grey");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&More");
    AppendMenuA(menu, MF_STRING, 12, ""); // no text: a separator
    const std::vector<SMenuButton> buttons = MenuButtons(menu);
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[0].wID, 10u);
    EXPECT_EQ(buttons[0].strText, "&Open");
    EXPECT_TRUE(buttons[0].IsEnabled());
    EXPECT_TRUE(buttons[1].IsSeparator());
    EXPECT_FALSE(buttons[2].IsEnabled());
    EXPECT_EQ(buttons[3].hSubMenu, sub);
    EXPECT_TRUE(buttons[4].IsSeparator());
    // An item that became a separator for want of a text is not enabled either, although it was
    // added without MF_GRAYED.
    EXPECT_FALSE(buttons[4].IsEnabled());
    // Destroys the submenu as well, because MF_POPUP attached it to this menu.
    DestroyMenu(menu);
}

TEST(MenuButtons, EveryRowIsAsWideAsTheWidestPlusACheckMark) {
    const SMenuMetrics metrics{16, 22, 8, 2, 10};
    const std::vector<SMenuButton> buttons = {Item(1, "a"), Separator(), Item(2, "bb")};
    const SMenuLayout layout = LayOutMenu(buttons, {40, 0, 100}, metrics, 22);
    // The widest: 16 + 2 + 100 + 10 = 128; plus 16.
    ASSERT_EQ(layout.items.size(), 3u);
    for (const RECT& item : layout.items) {
        EXPECT_EQ(item.left, 0);
        EXPECT_EQ(item.right, 144);
    }
    // An item is 22 high and the separator 8, so the tops run 0, 22 and 22 + 8 = 30, and the last
    // row ends at 30 + 22 = 52.
    EXPECT_EQ(layout.items[0].top, 0);
    EXPECT_EQ(layout.items[1].top, 22);
    EXPECT_EQ(layout.items[2].top, 30);
    EXPECT_EQ(layout.items[2].bottom, 52);
    EXPECT_EQ(layout.toolbar.x, 3 + 22) << "right of the strip, inside the frame";
    EXPECT_EQ(layout.toolbar.y, 3);
    // The frame takes 3 on each side and the strip adds only to the width: 172 by 58.
    EXPECT_EQ(layout.window.cx, 22 + 144 + 6);
    EXPECT_EQ(layout.window.cy, 52 + 6);
}

TEST(MenuKeys, EnterRightEscapeAndLeft) {
    CMenuKeys keys(Buttons());
    EXPECT_EQ(keys.OnKey(enMenuKey::Enter), Action{}) << "nothing is hot";
    keys.SetHot(1);
    EXPECT_EQ(keys.OnKey(enMenuKey::Enter), (Action{Action::Click, 1}));
    EXPECT_EQ(keys.OnKey(enMenuKey::Right), Action{}) << "no submenu";
    keys.SetHot(5);
    EXPECT_EQ(keys.OnKey(enMenuKey::Right), (Action{Action::Click, 5})) << "opens the submenu";
    EXPECT_EQ(keys.OnKey(enMenuKey::Escape), Action{Action::CloseChain});
    EXPECT_EQ(keys.OnKey(enMenuKey::Left), Action{Action::CloseLevel});
    // Item 5 was hot until here: asking for the greyed one leaves nothing hot instead of keeping
    // 5.
    keys.SetHot(3);
    EXPECT_EQ(keys.Hot(), -1) << "a greyed item is never hot";
}

TEST(MenuKeys, ArrowsSkipSeparatorsAndGreyedItemsAndWrap) {
    CMenuKeys keys(Buttons());
    // With nothing hot the first Down goes to 0. From 1 it passes the separator at 2 and the
    // greyed item at 3, and from 6 it wraps to 0.
    const int downs[] = {0, 1, 4, 5, 6, 0};
    for (const int item : downs)
        EXPECT_EQ(keys.OnKey(enMenuKey::Down), (Action{Action::MakeHot, item}));
    EXPECT_EQ(keys.OnKey(enMenuKey::Up), (Action{Action::MakeHot, 6}));
    EXPECT_EQ(keys.OnKey(enMenuKey::Up), (Action{Action::MakeHot, 5}));
    // With no item that can be hot, the search must end without an action instead of going round
    // for ever.
    CMenuKeys empty({Separator()});
    EXPECT_EQ(empty.OnKey(enMenuKey::Down), Action{});
}

TEST(MenuKeys, AMnemonicWithOneMatchRunsItAndWithSeveralMovesBetweenThem) {
    CMenuKeys keys(Buttons());
    // The steps share one object, so each starts from the hot item the step before left: 'h'
    // leaves 1, 'S' goes on from there to 6, and the next 's' wraps to 0.
    struct Step {
        char key;
        Action action;
    } steps[] = {
        {'h', {Action::Click, 1}},   // one match: hot and clicked
        {'S', {Action::MakeHot, 6}}, // "&Settings" and "&Sync" ("&Stop" is greyed): the next after the hot
                                     // one
        {'s', {Action::MakeHot, 0}}, // wrapping
        {'s', {Action::MakeHot, 6}},
        {'m', {Action::Click, 5}}, // the submenu's item
        {'a', {Action::Click, 4}}, // "S&ave && close"
        {'x', {Action::AskOwner}}, // nobody has it
        {'&', {Action::AskOwner}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        EXPECT_EQ(keys.OnKey(enMenuKey::Character, step.key), step.action);
        // An unanswered key names no item, so there is no index to compare the hot one with.
        if (step.action.kind != Action::AskOwner) {
            EXPECT_EQ(keys.Hot(), step.action.nItem);
        }
    }
}

TEST(MenuKeys, TheOwnersAnswerToACharacter) {
    const CMenuKeys keys(Buttons());
    // The high word of the answer says what to do and the low word carries the item, here 1027 for
    // MNC_EXECUTE.
    EXPECT_EQ(keys.OnMenuChar(MAKELONG(0, MNC_IGNORE)), Action{});
    EXPECT_EQ(keys.OnMenuChar(MAKELONG(0, MNC_CLOSE)), Action{Action::CloseChain});
    EXPECT_EQ(keys.OnMenuChar(MAKELONG(1027, MNC_EXECUTE)), (Action{Action::Command, 1027}));
}

} // namespace
