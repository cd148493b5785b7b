// Finding and walking the windows of the user's processes.

#include "windows/atom_table.h"
#include "windows/text.h"
#include "windows/window_info.h"

#include <platform/windows.h>

#include <algorithm>

using namespace platform;

namespace {

// The windows under one parent in handle order: the top-level windows
// (parent null) or message-only windows (HWND_MESSAGE) of every process of
// the user, or the child windows of a window of this process. nullopt with
// the last error set when the parent is no window.
std::optional<std::vector<DirectoryEntry>> Siblings(HWND parent) {
    std::vector<DirectoryEntry> result;
    if (!parent || parent == HWND_MESSAGE) {
        // Here parent is either null or HWND_MESSAGE, so testing it for null is enough to choose
        // which flag an entry must have.
        for (auto& entry : WindowDirectory::Instance().List())
            if (parent ? entry.messageOnly : entry.topLevel)
                result.push_back(std::move(entry));
        return result;
    }
    if (!LocalWindow(parent))
        return std::nullopt;
    // Parent() of a top-level window is its owner, so without the IsTopLevel test owned windows
    // would be listed as children.
    for (const auto& window : WindowTable::Instance().All())
        if (window->Parent() == parent && !window->IsTopLevel() && !window->IsMessageOnly())
            result.push_back(EntryOf(*window));
    // FindWindowExA and GetWindow search by comparing handles and take the first and last entries
    // as the ends, so the list must be in rising handle order.
    std::sort(result.begin(), result.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        return reinterpret_cast<uintptr_t>(a.hwnd) < reinterpret_cast<uintptr_t>(b.hwnd);
    });
    return result;
}

// The parent under which a window is listed.
std::optional<HWND> ListedUnder(HWND hwnd) {
    // The result has two kinds of nothing: nullopt means there is no such window, while a
    // contained null means it is listed among the top-level windows.
    if (const auto window = WindowTable::Instance().Find(hwnd)) {
        if (window->IsMessageOnly())
            return HWND_MESSAGE;
        return window->IsTopLevel() ? nullptr : window->Parent();
    }
    const auto entry = DescribeWindow(hwnd);
    if (!entry)
        return std::nullopt;
    return entry->messageOnly ? HWND_MESSAGE : nullptr;
}

bool NameMatches(const std::string& name, LPCSTR wanted) {
    if (!wanted)
        return true;
    // A class may be given by its atom. The atom is turned back into a name and the names are
    // compared, so an unregistered number matches nothing.
    if (IsIntAtom(wanted)) {
        const auto atomName =
            AtomTable::Instance().Name(static_cast<ATOM>(reinterpret_cast<uintptr_t>(wanted)));
        return atomName && EqualsNoCase(name, *atomName);
    }
    return EqualsNoCase(name, wanted);
}

bool After(HWND a, HWND b) {
    return reinterpret_cast<uintptr_t>(a) > reinterpret_cast<uintptr_t>(b);
}

} // namespace

HWND FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow) {
    const auto siblings = Siblings(hWndParent);
    if (!siblings)
        return nullptr;
    // hWndChildAfter need not be in the list: with handles 0x10, 0x20 and 0x30, both 0x20 and 0x28
    // make the search begin at 0x30.
    for (const auto& entry : *siblings)
        if ((!hWndChildAfter || After(entry.hwnd, hWndChildAfter)) &&
            NameMatches(entry.className, lpszClass) &&
            (!lpszWindow || EqualsNoCase(entry.caption, lpszWindow)))
            return entry.hwnd;
    return nullptr;
}

HWND FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    return FindWindowExA(nullptr, nullptr, lpClassName, lpWindowName);
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The list is a snapshot, so the callback may create or destroy windows without upsetting the
    // loop. It is used unchecked because Siblings gives nullopt only for a non-null parent.
    const auto windows = Siblings(nullptr);
    for (const auto& entry : *windows)
        if (!lpEnumFunc(entry.hwnd, lParam))
            return FALSE;
    return TRUE;
}

HWND GetTopWindow(HWND hWnd) {
    const auto siblings = Siblings(hWnd);
    return siblings && !siblings->empty() ? siblings->front().hwnd : nullptr;
}

HWND GetWindow(HWND hWnd, UINT uCmd) {
    if (uCmd == GW_CHILD)
        return GetTopWindow(hWnd);
    if (uCmd == GW_OWNER) {
        const auto window = LocalWindow(hWnd);
        return window && window->IsTopLevel() ? window->Parent() : nullptr;
    }
    // GW_CHILD and GW_OWNER are dealt with above, so what passes this test is one of the four
    // sibling commands, and the default case below is GW_HWNDPREV.
    if (uCmd > GW_HWNDPREV) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto parent = ListedUnder(hWnd);
    const auto siblings = parent ? Siblings(*parent) : std::nullopt;
    if (!siblings || siblings->empty())
        return nullptr;
    switch (uCmd) {
    case GW_HWNDFIRST:
        return siblings->front().hwnd;
    case GW_HWNDLAST:
        return siblings->back().hwnd;
    case GW_HWNDNEXT: {
        const auto it = std::find_if(siblings->begin(), siblings->end(),
                                     [&](const DirectoryEntry& e) { return After(e.hwnd, hWnd); });
        return it == siblings->end() ? nullptr : it->hwnd;
    }
    default: {
        // Walking backwards, the first handle below hWnd is the nearest one: from 0x30 in 0x10,
        // 0x20, 0x30 it is 0x20.
        const auto it = std::find_if(siblings->rbegin(), siblings->rend(),
                                     [&](const DirectoryEntry& e) { return After(hWnd, e.hwnd); });
        return it == siblings->rend() ? nullptr : it->hwnd;
    }
    }
}
