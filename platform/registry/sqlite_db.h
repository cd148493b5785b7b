#pragma once

// A thin RAII layer over one SQLite connection: prepared statements with
// bound parameters only, errors as exceptions carrying the SQLite code.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), m_code(code) {}
    // The primary result code (SQLITE_BUSY, SQLITE_READONLY, ...).
    int Code() const { return m_code & 0xFF; }

private:
    int m_code;
};

// One execution of a cached prepared statement; resets it when done.
class SqliteStatement {
public:
    explicit SqliteStatement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters are numbered from 1.
    SqliteStatement& Bind(int index, int64_t value);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& BindBlob(int index, const void* data, size_t size);

    // True while a row is available.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<uint8_t> Blob(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3_stmt* m_stmt;
};

class SqliteDb {
public:
    // Immutable: read-only without locks or the shared-memory index, for a
    // file in a directory this process cannot write whose index is missing.
    enum class Mode { ReadWrite, ReadOnly, Immutable, Memory };

    SqliteDb(const std::filesystem::path& path, Mode mode);
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    ~SqliteDb();

    // Runs one or more statements without parameters (schema, pragmas,
    // transaction control).
    void Exec(const char* sql);
    // The statement is prepared once and kept for the connection's life.
    SqliteStatement Prepare(const char* sql);
    int64_t Changes() const;

    // Leaves the connection open for ever: for a copy inherited across fork,
    // which must not be closed by the child.
    void Abandon() { m_db = nullptr; }

private:
    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

} // namespace platform
