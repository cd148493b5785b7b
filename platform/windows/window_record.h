#pragma once

// The record of one window in the user's window directory: its file holds
// "VXW1 <thread> <flags> <class length> <caption length>\n<class><caption>",
// numbers in decimal, flags 1 for top-level and 2 for message-only. Any
// process of the user can write such a file, so a record is decoded strictly.

#include "core/decoded.h"

#include <platform/types.h>

#include <string>
#include <string_view>

namespace platform {

struct DirectoryEntry {
    HWND hwnd = nullptr;
    DWORD threadId = 0;
    bool topLevel = false;
    bool messageOnly = false;
    std::string className;
    std::string caption;
};

// No record is longer; a longer file is refused unread.
inline constexpr size_t kMaxWindowRecord = 1 << 20;

VXAPI std::string EncodeWindowRecord(const DirectoryEntry& entry);
// The entry of the window hwnd (named by the file's name, not its bytes).
VXAPI Decoded<DirectoryEntry> DecodeWindowRecord(HWND hwnd, std::string_view bytes);

} // namespace platform
