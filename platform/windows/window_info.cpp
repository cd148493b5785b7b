/*
 * Resolves window handles by the process encoded in them: this process's through WindowTable,
 * others through the shared directory.
 */
#include "windows/window_info.h"

#include "kernel/process_identity.h"

namespace platform {

// Each getter takes the window's lock itself, so this must not be called with that lock held.
DirectoryEntry EntryOf(const Window& window) {
    DirectoryEntry entry;
    entry.hwnd = window.Handle();
    entry.threadId = window.ThreadId();
    entry.topLevel = window.IsTopLevel();
    entry.messageOnly = window.IsMessageOnly();
    entry.className = window.Class().name;
    entry.caption = window.Caption();
    return entry;
}

std::optional<DirectoryEntry> DescribeWindow(HWND hwnd) {
    std::optional<DirectoryEntry> entry;
    // Own windows are described from the table, so unpublished ones such as children are found
    // too.
    if (ProcessOfHandle(hwnd) == CurrentPid()) {
        if (const auto window = WindowTable::Instance().Find(hwnd))
            entry = EntryOf(*window);
    } else if (hwnd) {
        entry = WindowDirectory::Instance().Find(hwnd);
    }
    if (!entry)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return entry;
}

std::shared_ptr<Window> LocalWindow(HWND hwnd) {
    if (ProcessOfHandle(hwnd) == CurrentPid()) {
        if (auto window = WindowTable::Instance().Find(hwnd))
            return window;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The directory is searched only to choose the error. Another process's child window is not
    // published and so counts as an invalid handle.
    SetLastError(hwnd && WindowDirectory::Instance().Find(hwnd) ? ERROR_ACCESS_DENIED
                                                                : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

} // namespace platform
