#pragma once

// An SQLite file of the user's state that the user's processes share (WAL),
// opened with its schema made.

#include "registry/sqlite_db.h"

#include <platform/types.h>

#include <filesystem>
#include <memory>

namespace platform {

// The database, or nothing with *error the Win32 error (ERROR_ACCESS_DENIED
// for a file that cannot be opened or written).
std::unique_ptr<SqliteDb> OpenUserDatabase(const std::filesystem::path& file, const char* schema,
                                           DWORD* error);

} // namespace platform
