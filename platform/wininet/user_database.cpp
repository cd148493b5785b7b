/*
 * Opens the database, sets its journal mode and runs the schema, turning an SqliteError from these
 * steps into a null result.
 */
#include "wininet/user_database.h"

#include <platform/errors.h>

namespace platform {

std::unique_ptr<SqliteDb> OpenUserDatabase(const std::filesystem::path& file, const char* schema,
                                           DWORD* error) {
    try {
        auto db = std::make_unique<SqliteDb>(file, SqliteDb::Mode::ReadWrite);
        db->Exec("PRAGMA journal_mode=WAL;");
        // This runs at each open, so the schema must accept tables that already exist.
        db->Exec(schema);
        *error = ERROR_SUCCESS;
        return db;
    } catch (const SqliteError&) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
}

} // namespace platform
