#pragma once

// The process's menus: each handle names a list of items, kept in one table
// under one lock, so that a menu may be read and changed from any thread.

#include <platform/menus.h>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

struct MenuItemRecord {
    UINT type = MFT_STRING;
    UINT state = MFS_ENABLED;
    UINT id = 0;
    HMENU subMenu = nullptr; // owned by the menu that holds the item
    HBITMAP checked = nullptr;
    HBITMAP unchecked = nullptr;
    ULONG_PTR data = 0;
    std::string text;
};

using MenuItems = std::vector<MenuItemRecord>;

// Where an item was found: its menu's items and its index there.
struct MenuItemPlace {
    MenuItems* items;
    size_t index;
    MenuItemRecord& Item() const { return (*items)[index]; }
};

class MenuTable {
public:
    static MenuTable& Instance();

    HMENU Create();
    // Takes the menu and every submenu it holds out of the table.
    bool Destroy(HMENU menu);

    // The menu's items, or null; use under Lock().
    MenuItems* Find(HMENU menu);
    // The item by position, or by command (depth first through submenus);
    // nothing when there is none.
    std::optional<MenuItemPlace> FindItem(HMENU menu, UINT item, bool byPosition);

    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(m_mutex); }

private:
    std::recursive_mutex m_mutex;
    std::unordered_map<HMENU, MenuItems> m_menus;
    ULONG_PTR m_next = 0;
};

} // namespace platform
