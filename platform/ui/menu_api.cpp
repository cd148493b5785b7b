// Menu handles and their items (see platform/menus.h), and TrackPopupMenu
// through the process's menu provider.
#include "ui/menu_table.h"
#include "ui/provider_slot.h"

#include <platform/menus.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

ProviderSlot<IVxMenuProvider> g_provider;

void Fail(DWORD error) {
    SetLastError(error);
}

// An item found under the table's lock, which it holds; place is empty,
// with the last error set, when there is no such item.
struct LockedItem {
    // Holding the lock in the result keeps place valid: its pointer into the table's lists is good
    // only while no other thread can change them. Callers therefore keep the whole structure until
    // they are done with the item.
    MenuTable& table;
    std::unique_lock<std::recursive_mutex> lock;
    std::optional<MenuItemPlace> place;
};

LockedItem LockItem(HMENU menu, UINT item, bool byPosition) {
    MenuTable& table = MenuTable::Instance();
    LockedItem locked{table, table.Lock(), std::nullopt};
    // Checked apart from the item, because FindItem returns nothing in both cases and the two need
    // different errors.
    if (!table.Find(menu)) {
        Fail(ERROR_INVALID_MENU_HANDLE);
        return locked;
    }
    locked.place = table.FindItem(menu, item, byPosition);
    if (!locked.place)
        Fail(ERROR_MENU_ITEM_NOT_FOUND);
    return locked;
}

// The state bits that enabling and adding take: a greyed item is also
// disabled, a disabled one may be drawn as usual.
UINT EnableBits(UINT flags) {
    return (flags & MF_GRAYED) ? MFS_GRAYED : flags & MF_DISABLED;
}

// The MF_ bits of an item, as GetMenuState gives them.
UINT StateBits(const MenuItemRecord& item) {
    return item.state | (item.type & MFT_SEPARATOR) | (item.subMenu ? MF_POPUP : 0);
}

// Builds a menu from loaded items, submenus first by recursion, and returns its handle. The caller
// holds the table's lock. Records gather in a local list that replaces the new menu's empty one at
// the end.
HMENU FillMenu(MenuTable& table, const std::vector<MenuItemData>& items) {
    const HMENU menu = table.Create();
    MenuItems records;
    for (const MenuItemData& data : items) {
        MenuItemRecord record;
        switch (data.kind) {
        case MenuItemData::Kind::Separator:
            record.type = MFT_SEPARATOR;
            break;
        case MenuItemData::Kind::Popup:
            record.subMenu = FillMenu(table, data.children);
            break;
        case MenuItemData::Kind::Item:
            record.id = data.id;
            break;
        }
        record.text = data.text;
        record.state = (data.grayed ? MFS_GRAYED : 0) | (data.checked ? MFS_CHECKED : 0);
        records.push_back(std::move(record));
    }
    *table.Find(menu) = std::move(records);
    return menu;
}

// Copies text into a caller's buffer of cch bytes, cut and NUL-ended; the
// bytes copied.
UINT CopyText(const std::string& text, LPSTR buffer, UINT cch) {
    if (!buffer || !cch)
        return 0;
    // One byte is kept for the NUL: "Open" into a buffer of 3 gives "Op" and returns 2. The check
    // above keeps cch - 1 from wrapping around at 0.
    const UINT length = std::min<UINT>(static_cast<UINT>(text.size()), cch - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length;
}

// Shared by RemoveMenu and DeleteMenu, which differ only in the submenu's fate: it stays in the
// table under its own handle, or is destroyed with all it holds.
BOOL TakeOut(HMENU menu, UINT position, UINT flags, bool destroySubmenu) {
    auto [table, lock, place] = LockItem(menu, position, flags & MF_BYPOSITION);
    if (!place)
        return FALSE;
    // Read before the erase, which destroys the record. Without MF_BYPOSITION the item may sit in
    // a nested menu, so the erase goes through place->items and not through the list of the menu
    // passed in.
    const HMENU sub = place->Item().subMenu;
    place->items->erase(place->items->begin() + static_cast<std::ptrdiff_t>(place->index));
    // Destroy takes the table's lock again while it is held here, which works because the mutex is
    // recursive.
    if (sub && destroySubmenu)
        table.Destroy(sub);
    return TRUE;
}

} // namespace

} // namespace platform

using namespace platform;

HMENU CreateMenu() {
    return MenuTable::Instance().Create();
}

// The same as CreateMenu: the table makes no difference between a menu bar and a popup.
HMENU CreatePopupMenu() {
    return MenuTable::Instance().Create();
}

BOOL DestroyMenu(HMENU hMenu) {
    if (MenuTable::Instance().Destroy(hMenu))
        return TRUE;
    Fail(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
}

BOOL IsMenu(HMENU hMenu) {
    MenuTable& table = MenuTable::Instance();
    auto lock = table.Lock();
    return table.Find(hMenu) != nullptr;
}

HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName) {
    // Only menus with integer ids can be loaded; a name given as text is refused before it could
    // be taken for a number.
    if (!IS_INTRESOURCE(lpMenuName)) {
        Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The resource is read before the lock is taken, so other threads can use their menus
    // meanwhile.
    const auto items = LoadMenuItems(hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpMenuName)));
    if (!items)
        return nullptr;
    MenuTable& table = MenuTable::Instance();
    // Held across the whole build, so no other thread sees a half-filled menu through the table.
    auto lock = table.Lock();
    return FillMenu(table, *items);
}

int GetMenuItemCount(HMENU hMenu) {
    MenuTable& table = MenuTable::Instance();
    auto lock = table.Lock();
    if (MenuItems* items = table.Find(hMenu))
        return static_cast<int>(items->size());
    Fail(ERROR_INVALID_MENU_HANDLE);
    return -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
    MenuTable& table = MenuTable::Instance();
    auto lock = table.Lock();
    // A negative position is stopped before the cast, which would turn it into a huge index.
    auto place = nPos < 0 ? std::nullopt : table.FindItem(hMenu, static_cast<UINT>(nPos), true);
    // An item that opens a submenu has no command, so it gives -1 just as a missing item does.
    // Neither case sets the last error here.
    if (!place || place->Item().subMenu)
        return static_cast<UINT>(-1);
    return place->Item().id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
    MenuTable& table = MenuTable::Instance();
    auto lock = table.Lock();
    auto place = nPos < 0 ? std::nullopt : table.FindItem(hMenu, static_cast<UINT>(nPos), true);
    return place ? place->Item().subMenu : nullptr;
}

BOOL GetMenuItemInfoA(HMENU hMenu, UINT uItem, BOOL fByPosition, LPMENUITEMINFOA lpmii) {
    // A structure smaller than the full one is refused, because the code below may write to any of
    // its fields.
    if (!lpmii || lpmii->cbSize < sizeof(MENUITEMINFOA)) {
        Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto [table, lock, place] = LockItem(hMenu, uItem, fByPosition);
    if (!place)
        return FALSE;
    const MenuItemRecord& item = place->Item();
    const UINT mask = lpmii->fMask;
    // Only fields named in the mask are written; the others keep what the caller had in them.
    if (mask & (MIIM_TYPE | MIIM_FTYPE))
        lpmii->fType = item.type;
    if (mask & MIIM_STATE)
        lpmii->fState = item.state;
    if (mask & MIIM_ID)
        lpmii->wID = item.id;
    if (mask & MIIM_SUBMENU)
        lpmii->hSubMenu = item.subMenu;
    if (mask & MIIM_CHECKMARKS) {
        lpmii->hbmpChecked = item.checked;
        lpmii->hbmpUnchecked = item.unchecked;
    }
    if (mask & MIIM_DATA)
        lpmii->dwItemData = item.data;
    // With a null dwTypeData, cch receives the full text length without the NUL, so a caller can
    // ask for the size, allocate one byte more and call again. With a buffer, cch is its size
    // going in and the bytes copied coming out. A separator leaves both alone.
    if ((mask & (MIIM_TYPE | MIIM_STRING)) && !(item.type & MFT_SEPARATOR))
        lpmii->cch = lpmii->dwTypeData ? CopyText(item.text, lpmii->dwTypeData, lpmii->cch)
                                       : static_cast<UINT>(item.text.size());
    return TRUE;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    auto [table, lock, place] = LockItem(hMenu, uId, uFlags & MF_BYPOSITION);
    if (!place)
        return static_cast<UINT>(-1);
    const MenuItemRecord& item = place->Item();
    UINT state = StateBits(item);
    // For a submenu the second byte carries its item count: an enabled popup of 3 items gives
    // 0x310, which is 3 << 8 with MF_POPUP. The count stops at 255 so that it cannot spill into
    // higher bits.
    if (item.subMenu)
        if (MenuItems* sub = table.Find(item.subMenu))
            state |= static_cast<UINT>(std::min<size_t>(sub->size(), 0xFF)) << 8;
    return state;
}

int GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags) {
    auto [table, lock, place] = LockItem(hMenu, uIDItem, flags & MF_BYPOSITION);
    if (!place)
        return 0;
    const std::string& text = place->Item().text;
    // Without a usable buffer the result is the full length. Testing cchMax here also keeps a
    // negative one from becoming a huge size in the cast.
    if (!lpString || cchMax <= 0)
        return static_cast<int>(text.size());
    return static_cast<int>(CopyText(text, lpString, static_cast<UINT>(cchMax)));
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    MenuTable& table = MenuTable::Instance();
    // One lock covers the lookup and the push_back, since items points into the table.
    auto lock = table.Lock();
    MenuItems* items = table.Find(hMenu);
    if (!items) {
        Fail(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    MenuItemRecord item;
    // With MF_POPUP the id argument carries a menu handle instead of a command. That menu must
    // already exist and cannot be the one it is added to; from then on it is destroyed along with
    // its new parent.
    if (uFlags & MF_POPUP) {
        const HMENU sub = reinterpret_cast<HMENU>(uIDNewItem);
        if (sub == hMenu || !table.Find(sub)) {
            Fail(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        item.subMenu = sub;
    } else {
        item.id = static_cast<UINT>(uIDNewItem);
    }
    // A separator ignores the text passed with it, and a null text leaves an ordinary item's text
    // empty.
    if (uFlags & MF_SEPARATOR)
        item.type = MFT_SEPARATOR;
    else if (lpNewItem)
        item.text = lpNewItem;
    // Only the enable and check bits are kept as state; flags such as MF_POPUP have done their
    // work above.
    item.state = EnableBits(uFlags) | (uFlags & MF_CHECKED);
    items->push_back(std::move(item));
    return TRUE;
}

BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    return TakeOut(hMenu, uPosition, uFlags, false);
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    return TakeOut(hMenu, uPosition, uFlags, true);
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    auto [table, lock, place] = LockItem(hMenu, uIDEnableItem, uEnable & MF_BYPOSITION);
    // Tells a missing item apart from an enabled one, whose previous state is 0.
    if (!place)
        return -1;
    UINT& state = place->Item().state;
    const UINT previous = state & (MF_GRAYED | MF_DISABLED);
    // Both bits are cleared before the new ones go in: enabling a greyed item returns 3 and leaves
    // 0, with its check mark unchanged.
    state = (state & ~(MF_GRAYED | MF_DISABLED)) | EnableBits(uEnable);
    return static_cast<BOOL>(previous);
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    auto [table, lock, place] = LockItem(hMenu, uIDCheckItem, uCheck & MF_BYPOSITION);
    if (!place)
        return static_cast<DWORD>(-1);
    UINT& state = place->Item().state;
    const DWORD previous = state & MF_CHECKED;
    // Only the check bit changes, so a greyed item stays greyed. The previous bit is returned, or
    // -1 for a missing item.
    state = (state & ~MF_CHECKED) | (uCheck & MF_CHECKED);
    return previous;
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int /*nReserved*/, HWND hWnd,
                    const RECT* /*prcRect*/) {
    // IsMenu releases the table's lock before it returns, so the provider runs without it and
    // other threads can use menus while the popup is open.
    if (!IsMenu(hMenu)) {
        Fail(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    const std::shared_ptr<IVxMenuProvider> provider = g_provider.Get();
    if (!provider) {
        Fail(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const UINT command = provider->TrackPopup(hMenu, uFlags, x, y, hWnd);
    // The caller takes the choice from the result here, so no message is posted; 0 means that
    // nothing was chosen.
    if (uFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(command);
    // The command is posted, so the window handles it after this call has returned. A popup closed
    // without a choice posts nothing and still returns TRUE.
    if (command)
        PostMessageA(hWnd, WM_COMMAND, command, 0);
    return TRUE;
}

std::shared_ptr<IVxMenuProvider> VxSetMenuProvider(std::shared_ptr<IVxMenuProvider> pProvider) {
    return g_provider.Swap(std::move(pProvider));
}
