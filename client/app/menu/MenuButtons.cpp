/*
 * Copies a menu's items into button records and decides what each key asks of them. The list is a
 * snapshot, so CMenuKeys works without the menu handle. OnKey moves the hot index itself and
 * returns the action; for a character that matches nothing it returns AskOwner, and OnMenuChar
 * turns the owner's answer into the action.
 */
#include "client/app/menu/MenuButtons.h"

#include <cctype>

std::vector<SMenuButton> MenuButtons(HMENU hMenu) {
    std::vector<SMenuButton> buttons;
    const int nCount = GetMenuItemCount(hMenu);
    for (int i = 0; i < nCount; ++i) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING;
        if (!GetMenuItemInfoA(hMenu, static_cast<UINT>(i), TRUE, &info))
            continue;
        // The first call, without a buffer, only yields the text length in cch; the second needs
        // room for the terminating null too, which the resize then drops.
        std::string text(info.cch + 1, '\0');
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text.data();
        info.cch = static_cast<UINT>(text.size());
        if (!GetMenuItemInfoA(hMenu, static_cast<UINT>(i), TRUE, &info))
            continue;
        text.resize(info.cch);
        buttons.push_back({info.wID, info.fType, info.fState, info.hSubMenu, std::move(text)});
    }
    return buttons;
}

char MenuMnemonic(const std::string& strText) {
    for (size_t i = 0; i + 1 < strText.size(); ++i) {
        if (strText[i] != '&')
            continue;
        // Stepping past the character after the '&' keeps the second '&' of a pair from starting a
        // mnemonic: "A&&B&C" skips the pair and gives 'c'.
        const char c = strText[++i];
        if (c == '&')
            continue;
        return std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : 0;
    }
    return 0;
}

void CMenuKeys::SetHot(int nItem) {
    m_nHot =
        nItem >= 0 && nItem < static_cast<int>(m_buttons.size()) && m_buttons[nItem].IsEnabled() ? nItem : -1;
}

int CMenuKeys::NextEnabled(int nFrom, int nStep) const {
    const int nCount = static_cast<int>(m_buttons.size());
    for (int i = 1; i <= nCount; ++i) {
        // Adding nCount keeps the index from going negative: one step up from 0 in 4 items is -1 %
        // 4 = -1, and -1 + 4 gives 3. From a valid nFrom the last round is nFrom itself, so a lone
        // enabled item finds itself.
        const int nItem = ((nFrom + nStep * i) % nCount + nCount) % nCount;
        if (m_buttons[nItem].IsEnabled())
            return nItem;
    }
    return -1;
}

SMenuKeyAction CMenuKeys::OnKey(enMenuKey key, char chCharacter) {
    const bool bHot = m_nHot >= 0;
    switch (key) {
    case enMenuKey::Enter:
        return bHot ? SMenuKeyAction{SMenuKeyAction::Click, m_nHot} : SMenuKeyAction{};
    case enMenuKey::Right:
        return bHot && m_buttons[m_nHot].hSubMenu ? SMenuKeyAction{SMenuKeyAction::Click, m_nHot}
                                                  : SMenuKeyAction{};
    case enMenuKey::Escape:
        return {SMenuKeyAction::CloseChain};
    case enMenuKey::Left:
        return {SMenuKeyAction::CloseLevel};
    case enMenuKey::Up:
    case enMenuKey::Down: {
        const int nStep = key == enMenuKey::Down ? 1 : -1;
        // With nothing hot, Down starts at -1 so that its first try is item 0, and Up starts at 0
        // so that it wraps to the last.
        const int nItem = NextEnabled(bHot ? m_nHot : (nStep > 0 ? -1 : 0), nStep);
        if (nItem < 0)
            return {};
        m_nHot = nItem;
        return {SMenuKeyAction::MakeHot, nItem};
    }
    case enMenuKey::Character:
        break;
    }
    // A zero character must match nothing: MenuMnemonic also gives 0 for a text without a
    // mnemonic, and such items would otherwise match.
    const char chWanted = static_cast<char>(std::tolower(static_cast<unsigned char>(chCharacter)));
    std::vector<int> matches;
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i)
        if (m_buttons[i].IsEnabled() && chWanted && MenuMnemonic(m_buttons[i].strText) == chWanted)
            matches.push_back(i);
    if (matches.empty())
        return {SMenuKeyAction::AskOwner};
    if (matches.size() == 1) {
        m_nHot = matches[0];
        return {SMenuKeyAction::Click, m_nHot};
    }
    // Several: the next one after the hot item, wrapping.
    int nNext = matches[0];
    for (const int nItem : matches) {
        if (nItem > m_nHot) {
            nNext = nItem;
            break;
        }
    }
    m_nHot = nNext;
    return {SMenuKeyAction::MakeHot, nNext};
}

SMenuKeyAction CMenuKeys::OnMenuChar(LRESULT lAnswer) const {
    switch (HIWORD(lAnswer)) {
    case MNC_CLOSE:
        return {SMenuKeyAction::CloseChain};
    case MNC_EXECUTE:
        // Here nItem carries a command ID, not an index into the buttons.
        return {SMenuKeyAction::Command, LOWORD(lAnswer)};
    default:
        return {};
    }
}
