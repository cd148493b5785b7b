#include "ui/menu_table.h"

namespace platform {

namespace {

// Handle values start far from zero and from small integers, so that a
// command id or a position passed by mistake never names a menu.
constexpr ULONG_PTR kFirstHandle = 0x4D0000;

std::optional<MenuItemPlace> FindCommand(MenuTable& table, MenuItems& items, UINT id, int depth) {
    // Menus nest a few levels; the bound only stops a cycle made by hand.
    if (depth > 64)
        return std::nullopt;
    for (size_t i = 0; i < items.size(); ++i) {
        MenuItemRecord& item = items[i];
        if (!item.subMenu) {
            if (item.id == id && !(item.type & MFT_SEPARATOR))
                return MenuItemPlace{&items, i};
            continue;
        }
        if (MenuItems* sub = table.Find(item.subMenu))
            if (auto found = FindCommand(table, *sub, id, depth + 1))
                return found;
    }
    return std::nullopt;
}

} // namespace

MenuTable& MenuTable::Instance() {
    // Never destroyed: modules may release menus while the process ends.
    static MenuTable* table = new MenuTable;
    return *table;
}

HMENU MenuTable::Create() {
    auto lock = Lock();
    const HMENU menu = reinterpret_cast<HMENU>(kFirstHandle + 16 * ++m_next);
    m_menus.emplace(menu, MenuItems{});
    return menu;
}

bool MenuTable::Destroy(HMENU menu) {
    auto lock = Lock();
    const auto it = m_menus.find(menu);
    if (it == m_menus.end())
        return false;
    MenuItems items = std::move(it->second);
    m_menus.erase(it);
    for (const MenuItemRecord& item : items)
        if (item.subMenu)
            Destroy(item.subMenu);
    return true;
}

MenuItems* MenuTable::Find(HMENU menu) {
    const auto it = m_menus.find(menu);
    return it == m_menus.end() ? nullptr : &it->second;
}

std::optional<MenuItemPlace> MenuTable::FindItem(HMENU menu, UINT item, bool byPosition) {
    MenuItems* items = Find(menu);
    if (!items)
        return std::nullopt;
    if (byPosition)
        return item < items->size() ? std::optional(MenuItemPlace{items, item}) : std::nullopt;
    return FindCommand(*this, *items, item, 0);
}

} // namespace platform
