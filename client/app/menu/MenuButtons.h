#pragma once

// The buttons of a bitmap menu's tool bar: one per item of its menu, in
// order, each with a copy of the item's information, and the key handling
// of the tool bar (the hot item, Enter, arrows, Escape and the "&"
// mnemonics).

#include <platform/menus.h>

#include <string>
#include <vector>

struct SMenuButton {
    UINT wID = 0;
    UINT fType = MFT_STRING;
    UINT fState = MFS_ENABLED;
    HMENU hSubMenu = nullptr;
    std::string strText;

    // A separator item, or an item without text, is a separator.
    bool IsSeparator() const { return (fType & MFT_SEPARATOR) || strText.empty(); }
    // Disabled or greyed items cannot be hot or clicked.
    bool IsEnabled() const { return !IsSeparator() && !(fState & MFS_GRAYED); }
    bool IsChecked() const { return (fState & MFS_CHECKED) != 0; }
};

// The buttons of the menu's items as they are now.
std::vector<SMenuButton> MenuButtons(HMENU hMenu);

// The lower-case mnemonic of a text: the character after a single '&'
// ("&&" is the '&' itself); 0 when it has none. Mnemonics are letters and
// digits of ASCII, also in texts of other scripts ("設定(&S)").
char MenuMnemonic(const std::string& strText);

// What a key asks of the menu.
struct SMenuKeyAction {
    enum enKind {
        None,
        Click,      // click nItem (it is hot): its submenu opens, or its command runs
        MakeHot,    // make nItem hot
        CloseChain, // close every menu of the chain
        CloseLevel, // close this submenu and return to its parent
        AskOwner,   // no item has the character: ask the owner (WM_MENUCHAR)
        Command,    // the owner chose the command nItem
    };
    enKind kind = None;
    int nItem = -1;

    bool operator==(const SMenuKeyAction&) const = default;
};

enum class enMenuKey { Enter, Escape, Left, Right, Up, Down, Character };

class CMenuKeys {
public:
    explicit CMenuKeys(std::vector<SMenuButton> buttons) : m_buttons(std::move(buttons)) {}

    const std::vector<SMenuButton>& Buttons() const { return m_buttons; }
    // The hot item, -1 for none. Only an enabled item can be made hot.
    int Hot() const { return m_nHot; }
    void SetHot(int nItem);

    // A key (chCharacter for Character); a MakeHot or Click has made its
    // item hot already.
    SMenuKeyAction OnKey(enMenuKey key, char chCharacter = 0);
    // The owner's answer to WM_MENUCHAR.
    SMenuKeyAction OnMenuChar(LRESULT lAnswer) const;

private:
    // The next enabled item after nFrom in the direction, wrapping; -1 when
    // there is none.
    int NextEnabled(int nFrom, int nStep) const;

    std::vector<SMenuButton> m_buttons;
    int m_nHot = -1;
};
