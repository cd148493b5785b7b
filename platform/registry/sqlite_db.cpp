/*
 * Wraps one SQLite connection and its cache of prepared statements. Prepare lends a cached
 * statement to a SqliteStatement, which binds, steps and reads columns, then resets it for the
 * next use. Failures while opening, preparing, binding or stepping become SqliteError. The
 * connection owns the statements, so a SqliteStatement must not outlive its SqliteDb.
 */
#include "registry/sqlite_db.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>

namespace platform {
namespace {

// How long a statement waits for another process's write lock.
constexpr int kBusyTimeoutMs = 30000;

// A file name as an SQLite URI, so that it can carry parameters.
std::string FileUri(const std::filesystem::path& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F. A '?' (0x3F) becomes
    // %3F, so it cannot start the URI's parameters.
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || std::strchr("/-._~", c))
            uri += static_cast<char>(c);
        else
            uri += {'%', hex[c >> 4], hex[c & 15]};
    }
    return uri;
}

[[noreturn]] void Throw(sqlite3* db, int rc, const char* what) {
    throw SqliteError(rc, std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

} // namespace

SqliteStatement::~SqliteStatement() {
    // The reset ends the execution and lets go of its locks, but keeps the bindings, so these are
    // cleared separately.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
    if (int rc = sqlite3_bind_int64(m_stmt, index, value); rc != SQLITE_OK)
        Throw(sqlite3_db_handle(m_stmt), rc, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer need not live until
    // Step.
    if (int rc = sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        rc != SQLITE_OK)
        Throw(sqlite3_db_handle(m_stmt), rc, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, const void* data, size_t size) {
    // A zero-length blob, not NULL, so that an empty value stays a value.
    int rc = size ? sqlite3_bind_blob64(m_stmt, index, data, size, SQLITE_TRANSIENT)
                  : sqlite3_bind_zeroblob(m_stmt, index, 0);
    if (rc != SQLITE_OK)
        Throw(sqlite3_db_handle(m_stmt), rc, "bind");
    return *this;
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Throw(sqlite3_db_handle(m_stmt), rc, "step");
}

void SqliteStatement::Run() {
    while (Step()) {
    }
}

int64_t SqliteStatement::Int(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

std::string SqliteStatement::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The length is asked for after sqlite3_column_text, whose conversion to UTF-8 may change it.
    // NULL and empty text both come back empty; IsNull tells them apart.
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                : std::string();
}

std::vector<uint8_t> SqliteStatement::Blob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, column));
    // SQLite returns a null pointer for a zero-length blob too, so that also gives an empty
    // vector.
    return data ? std::vector<uint8_t>(data, data + sqlite3_column_bytes(m_stmt, column))
                : std::vector<uint8_t>();
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

SqliteDb::SqliteDb(const std::filesystem::path& path, Mode mode) {
    // NOMUTEX means two threads must not use the connection at once. URI makes SQLite decode the
    // escapes and the immutable parameter.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    std::string name = FileUri(path);
    switch (mode) {
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::Immutable:
        flags |= SQLITE_OPEN_READONLY;
        name += "?immutable=1";
        break;
    case Mode::Memory:
        flags |= SQLITE_OPEN_READWRITE;
        name = ":memory:";
        break;
    }
    const int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The message is copied first because closing the connection frees it. A handle may exist
        // even after a failed open and must be closed.
        std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(rc, "open " + name + ": " + message);
    }
    // Codes now carry detail above the low byte, which SqliteError::Code() masks off: 517 & 0xFF
    // is 5, SQLITE_BUSY.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

SqliteDb::~SqliteDb() {
    if (!m_db)
        return;
    // Statements go first, because sqlite3_close refuses to close a connection that still has
    // some.
    for (auto& [sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    sqlite3_close(m_db);
}

void SqliteDb::Exec(const char* sql) {
    if (int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK)
        Throw(m_db, rc, sql);
}

SqliteStatement SqliteDb::Prepare(const char* sql) {
    // The cache is keyed by the pointer, not the text, so sql should be a string literal or live
    // as long as the connection. Two live SqliteStatements from the same pointer would share one
    // cursor and its bindings.
    auto& stmt = m_statements[sql];
    if (!stmt) {
        if (int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
            rc != SQLITE_OK) {
            // Drops the null entry that the lookup has just added.
            m_statements.erase(sql);
            Throw(m_db, rc, sql);
        }
    }
    return SqliteStatement(stmt);
}

int64_t SqliteDb::Changes() const {
    return sqlite3_changes64(m_db);
}

} // namespace platform
