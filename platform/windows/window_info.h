#pragma once

// Looking a handle up as the calls of this area need it: a window of this
// process to act on, or a description of a window of any of the user's
// processes.

#include "windows/window_directory.h"

#include <memory>
#include <optional>

namespace platform {

DirectoryEntry EntryOf(const Window& window);

// A window of any of the user's processes; nullopt with
// ERROR_INVALID_WINDOW_HANDLE.
std::optional<DirectoryEntry> DescribeWindow(HWND hwnd);

// A window of this process; null with ERROR_INVALID_WINDOW_HANDLE, or with
// ERROR_ACCESS_DENIED when the window lives in another process.
std::shared_ptr<Window> LocalWindow(HWND hwnd);

} // namespace platform
