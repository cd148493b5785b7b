/*
 * Keeps a registry hive as rows of an SQLite database, keys linked to their parents and values to
 * their keys, and turns each registry operation into a few statements on it. An operation on keys
 * or values goes through Transact, which takes the mutex, lets Db() open the connection on first
 * use or after a fork, and holds a Scope that commits or rolls back. The private helpers use m_db
 * directly and so need that to have happened. Names are stored as given but matched by their
 * folded form. A committed write raises the counts that ChangeCount adds up.
 */
#include "registry/hive.h"

#include "core/state_root.h"
#include "kernel/process_identity.h"

#include <platform/registry.h>

#include <sqlite3.h>

#include <chrono>
#include <unistd.h>

namespace platform {
namespace {

// Run at each opening by a writer, so every statement must do no harm when repeated. AUTOINCREMENT
// keeps a deleted key's id from being given out again, and UNIQUE(parent, fold) allows one key per
// folded name under a parent. Row 1 is Hive::kRoot, the one key whose parent is NULL.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    written INTEGER NOT NULL,
    UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
    key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    seq INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(key, fold));
CREATE INDEX IF NOT EXISTS vals_order ON vals(key, seq);
INSERT OR IGNORE INTO keys(id, parent, name, fold, written) VALUES(1, NULL, '', '', 0);
PRAGMA user_version = 1;
)sql";

// Now as a FILETIME count: 100-nanosecond intervals since 1601.
int64_t Now() {
    using namespace std::chrono;
    constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
    return kUnixEpochAsFileTime +
           duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

// Splits the count into its low and high halves, low first: 0x100000002 becomes {2, 1}.
FILETIME ToFileTime(int64_t t) {
    return {static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(static_cast<uint64_t>(t) >> 32)};
}

// False for a missing file too, so Open asks this of the hive file only when it exists.
bool Writable(const std::filesystem::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

// A journal-mode change needs the database to itself for a moment; another
// process opening the hive at the same time makes it busy.
void EnableWal(SqliteDb& db) {
    for (int attempt = 0;; ++attempt) {
        try {
            db.Exec("PRAGMA journal_mode = WAL");
            return;
        } catch (const SqliteError& e) {
            // Errors other than busy are passed on at once. Busy is retried after 10 ms up to 100
            // times, so the pauses add up to about a second before the error reaches the caller.
            if (e.Code() != SQLITE_BUSY || attempt == 100)
                throw;
            ::usleep(10000);
        }
    }
}

std::unique_ptr<SqliteDb> OpenWriter(const std::filesystem::path& file) {
    auto db = std::make_unique<SqliteDb>(file, SqliteDb::Mode::ReadWrite);
    EnableWal(*db);
    db->Exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
    // Taking the write lock first makes processes that open a new hive together create the schema
    // one after the other; the later one finds it in place.
    db->Exec("BEGIN IMMEDIATE");
    db->Exec(kSchema);
    db->Exec("COMMIT");
    return db;
}

// A reader needs the write-ahead log's shared index; when it is missing and
// cannot be created here, the writers have all closed the hive and the file
// alone is complete. Nothing to read gives an empty hive.
std::unique_ptr<SqliteDb> OpenReader(const std::filesystem::path& file, bool exists) {
    for (auto mode : {SqliteDb::Mode::ReadOnly, SqliteDb::Mode::Immutable}) {
        if (!exists)
            break;
        try {
            auto db = std::make_unique<SqliteDb>(file, mode);
            // SQLite reads the file only when a statement needs it, so this query also proves that
            // the mode works; if it throws, the next mode is tried.
            auto stmt = db->Prepare("SELECT count(*) FROM sqlite_master WHERE name = 'keys'");
            const bool hasSchema = stmt.Step() && stmt.Int(0) == 1;
            if (hasSchema)
                return db;
            // The file could be read but holds no keys table, so another mode would find no more.
            break;
        } catch (const SqliteError&) {
            // The next mode, or an empty hive.
        }
    }
    auto db = std::make_unique<SqliteDb>(file, SqliteDb::Mode::Memory);
    db->Exec(kSchema);
    return db;
}

} // namespace

Hive& Hive::Machine() {
    // Never destroyed: static objects of other modules may still use the
    // registry while the process exits.
    static Hive* hive = new Hive(MachineDir(), kMachineLevel);
    return *hive;
}

Hive& Hive::User() {
    // A user directory that is not the user's alone gives a hive without a
    // directory, which refuses every use.
    static Hive* hive = new Hive(UserDir().value_or(std::filesystem::path()), kUserLevel);
    return *hive;
}

// Touches no file: the database is opened by the first operation that needs it.
Hive::Hive(std::filesystem::path dir, size_t rootLevel) : m_dir(std::move(dir)), m_rootLevel(rootLevel) {}

Hive::~Hive() = default;

bool Hive::Writable() {
    std::lock_guard lock(m_mutex);
    try {
        // Must come before MayWrite, since opening the hive is what sets m_fileWritable.
        Db();
        return MayWrite();
    } catch (const SqliteError&) {
        return false;
    }
}

// The marker is looked for at every call, so adding or removing it takes effect at the next write
// without reopening. The file's permissions are those found by Open.
bool Hive::MayWrite() {
    std::error_code ec;
    return m_fileWritable && !std::filesystem::exists(m_dir / kReadOnlyMarker, ec);
}

// Call with m_mutex held. If Open throws, m_db stays null and the next call tries again.
SqliteDb& Hive::Db() {
    if (m_db && m_pid != CurrentPid()) {
        // A child of fork must not touch its parent's connection.
        m_db->Abandon();
        m_db.reset();
    }
    if (!m_db)
        Open();
    return *m_db;
}

void Hive::Open() {
    // This error becomes ERROR_ACCESS_DENIED in ToWin32.
    if (m_dir.empty())
        throw SqliteError(SQLITE_PERM, "the hive's directory was refused");
    const auto file = m_dir / kFileName;
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    m_pid = CurrentPid();
    // The directory counts as well as the file, because SQLite creates the log and its shared
    // index beside the database. The qualified name is needed: inside the class, Writable means
    // the member.
    m_fileWritable = platform::Writable(m_dir) && (!exists || platform::Writable(file));
    m_db = m_fileWritable ? OpenWriter(file) : OpenReader(file, exists);
    // data_version values of two connections cannot be compared, so the old one is forgotten.
    m_dataVersion.reset();
    // Does nothing when the counter is already mapped. A failure is not an error: ChangeCount then
    // reads data_version.
    m_commits.Attach(m_dir, m_fileWritable);
}

Hive::Scope::Scope(Hive& hive, bool write) : m_hive(hive), m_write(write) {
    // A writer locks at once rather than at its first change, where another process's commit since
    // its first read would make SQLite refuse the upgrade. If this throws, the destructor does not
    // run, so m_depth must be raised only afterwards.
    m_hive.m_db->Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    ++m_hive.m_depth;
}

Hive::Scope::~Scope() {
    --m_hive.m_depth;
    if (!m_done) {
        // Reached when fn failed, when it threw, and when COMMIT itself threw. An exception
        // leaving a destructor would end the process, hence the catch.
        try {
            m_hive.m_db->Exec("ROLLBACK");
        } catch (const SqliteError&) {
            // SQLite has rolled back already when a statement failed badly.
        }
    }
}

void Hive::Scope::Commit() {
    m_hive.m_db->Exec("COMMIT");
    m_done = true;
    // data_version counts only the other connections' commits.
    if (m_write) {
        // m_write is the outermost call's flag, so a transaction that nests writes must itself be
        // started with write set, or its commit goes uncounted. The shared count is raised only
        // after COMMIT, so that whoever sees it can read the new data.
        ++m_hive.m_changes;
        m_hive.m_commits.Add();
    }
}

DWORD Hive::ChangeCount(uint64_t& count) {
    std::lock_guard lock(m_mutex);
    try {
        SqliteDb& db = Db();
        if (m_commits.Attached()) {
            // A commit by this process raises both parts: 3 + 10 becomes 4 + 11. One by another
            // process raises only the second. Callers can rely on the count differing, not on the
            // size of the step.
            count = m_changes + m_commits.Read();
            return ERROR_SUCCESS;
        }
        auto stmt = db.Prepare("PRAGMA data_version");
        const int64_t version = stmt.Step() ? stmt.Int(0) : 0;
        // An empty m_dataVersion differs from any number, so the first call on a new connection
        // counts as a change. Reading 1, 1, 2 after opening with m_changes at 0 gives counts 1, 1,
        // 2.
        if (version != m_dataVersion)
            ++m_changes;
        m_dataVersion = version;
        count = m_changes;
        return ERROR_SUCCESS;
    } catch (const SqliteError& e) {
        return ToWin32(e);
    }
}

DWORD Hive::ToWin32(const SqliteError& e) {
    switch (e.Code()) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    // SQLite's length limit was exceeded by a string or blob, which is the caller's argument.
    case SQLITE_TOOBIG:
        return ERROR_INVALID_PARAMETER;
    case SQLITE_CANTOPEN:
        return ERROR_CANTOPEN;
    case SQLITE_IOERR:
        return ERROR_CANTWRITE;
    default:
        return ERROR_REGISTRY_CORRUPT;
    }
}

// Operations ask this first because a deleted key would otherwise look like an empty one: its id
// simply matches no rows.
bool Hive::Exists(KeyId key) {
    auto stmt = m_db->Prepare("SELECT 1 FROM keys WHERE id = ?1");
    return stmt.Bind(1, key).Step();
}

std::optional<KeyId> Hive::Child(KeyId parent, const std::string& name) {
    auto stmt = m_db->Prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    if (stmt.Bind(1, parent).Bind(2, FoldName(name)).Step())
        return stmt.Int(0);
    return std::nullopt;
}

// The key's level in the registry's namespace. The walk up stops once past
// the deepest level allowed, which only a hive written before there was a
// limit goes beyond.
size_t Hive::Level(KeyId key) {
    // Counts one level per step up to the root: in the machine hive (root level 2) a key two below
    // the root gives 4. A key beyond the limit gives kMaxKeyDepth + 1, enough for OpenKey to
    // refuse any path below it.
    size_t level = m_rootLevel;
    for (KeyId at = key; at != kRoot && level <= kMaxKeyDepth; ++level) {
        auto stmt = m_db->Prepare("SELECT parent FROM keys WHERE id = ?1");
        if (!stmt.Bind(1, at).Step())
            break;
        at = stmt.Int(0);
    }
    return level;
}

// Deletes every key below key, each after the keys below it, so that no
// delete cascades further than the key's own values: SQLite bounds how deep
// cascading deletes go (1000 levels), and a hive written before keys were
// limited in depth may nest deeper than that.
void Hive::DeleteSubKeys(KeyId key) {
    // The ids are collected first so that the query over keys is finished before rows of that
    // table are deleted. With A below key and B below A, the depths are 1 and 2, and B goes first.
    std::vector<KeyId> deepestFirst;
    {
        auto tree = m_db->Prepare(R"sql(
            WITH RECURSIVE tree(id, depth) AS (
                SELECT id, 1 FROM keys WHERE parent = ?1
                UNION ALL SELECT keys.id, tree.depth + 1 FROM keys JOIN tree ON keys.parent = tree.id)
            SELECT id FROM tree ORDER BY depth DESC)sql");
        for (tree.Bind(1, key); tree.Step();)
            deepestFirst.push_back(tree.Int(0));
    }
    for (const KeyId id : deepestFirst)
        m_db->Prepare("DELETE FROM keys WHERE id = ?1").Bind(1, id).Run();
}

void Hive::Touch(KeyId key) {
    m_db->Prepare("UPDATE keys SET written = ?2 WHERE id = ?1").Bind(1, key).Bind(2, Now()).Run();
}

DWORD Hive::OpenKey(KeyId from, const KeyPath& path, KeyId& key) {
    return Transact(false, [&]() -> DWORD {
        if (!Exists(from))
            return ERROR_KEY_DELETED;
        // Adds the names to the starting level: 3 plus two names reaches 5. An empty path is let
        // through, so a key already nested too deep can still be opened, and deleted.
        if (!path.empty() && Level(from) + path.size() > kMaxKeyDepth)
            return ERROR_INVALID_PARAMETER;
        KeyId at = from;
        for (const auto& name : path) {
            const auto child = Child(at, name);
            if (!child)
                return ERROR_FILE_NOT_FOUND;
            at = *child;
        }
        key = at;
        return ERROR_SUCCESS;
    });
}

DWORD Hive::CreateKey(KeyId from, const KeyPath& path, KeyId& key, bool& created) {
    // Opening what exists needs no write access, so look before locking; a
    // path reaching too deep is refused there.
    const DWORD found = OpenKey(from, path, key);
    if (found != ERROR_FILE_NOT_FOUND) {
        created = false;
        return found;
    }
    return Transact(true, [&]() -> DWORD {
        // The look above was a transaction of its own, and another process may since have deleted
        // the starting key or created part of the path, so both are checked again under the write
        // lock.
        if (!Exists(from))
            return ERROR_KEY_DELETED;
        created = false;
        KeyId at = from;
        for (const auto& name : path) {
            if (const auto child = Child(at, name)) {
                at = *child;
                continue;
            }
            m_db->Prepare("INSERT INTO keys(parent, name, fold, written) VALUES(?1, ?2, ?3, ?4)")
                .Bind(1, at)
                .Bind(2, name)
                .Bind(3, FoldName(name))
                .Bind(4, Now())
                .Run();
            // Reads back the id of the row just inserted, which this transaction is sure to see.
            // For a\b\c with only a present, b and c are inserted and key becomes c's id.
            at = *Child(at, name);
            created = true;
        }
        key = at;
        return ERROR_SUCCESS;
    });
}

DWORD Hive::DeleteKey(KeyId from, const KeyPath& path, bool tree) {
    return Transact(true, [&]() -> DWORD {
        KeyId key = 0;
        // Joins this transaction, so the key found cannot vanish before it is deleted.
        if (const DWORD result = OpenKey(from, path, key); result != ERROR_SUCCESS)
            return result;
        // Every path starts from the root's row and Level's walk ends at it; only a writer opening
        // the hive puts it in.
        if (key == kRoot)
            return ERROR_ACCESS_DENIED;
        if (!tree && m_db->Prepare("SELECT 1 FROM keys WHERE parent = ?1").Bind(1, key).Step())
            return ERROR_ACCESS_DENIED;
        DeleteSubKeys(key);
        // Its values go with it (ON DELETE CASCADE).
        m_db->Prepare("DELETE FROM keys WHERE id = ?1").Bind(1, key).Run();
        return ERROR_SUCCESS;
    });
}

// The key's own row stays, so its id remains valid for those who hold it open; the root can be
// cleared too.
DWORD Hive::ClearKey(KeyId key) {
    return Transact(true, [&]() -> DWORD {
        if (!Exists(key))
            return ERROR_KEY_DELETED;
        m_db->Prepare("DELETE FROM vals WHERE key = ?1").Bind(1, key).Run();
        DeleteSubKeys(key);
        Touch(key);
        return ERROR_SUCCESS;
    });
}

DWORD Hive::QueryValue(KeyId key, std::string_view name, RegValue& value) {
    return Transact(false, [&]() -> DWORD {
        if (!Exists(key))
            return ERROR_KEY_DELETED;
        auto stmt = m_db->Prepare("SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
        if (!stmt.Bind(1, key).Bind(2, FoldName(name)).Step())
            return ERROR_FILE_NOT_FOUND;
        // Returns the name as stored, which may differ in case from the one asked for.
        value = {stmt.Text(0), static_cast<DWORD>(stmt.Int(1)), stmt.Blob(2)};
        return ERROR_SUCCESS;
    });
}

DWORD Hive::SetValue(KeyId key, std::string_view name, DWORD type, const uint8_t* data, size_t size) {
    // A new value goes last: after seq 1 and 3 comes 4, and the first value of a key gets 1. On a
    // conflict only type and data are replaced.
    return Transact(true, [&]() -> DWORD {
        if (!Exists(key))
            return ERROR_KEY_DELETED;
        // A value set again keeps its place in the enumeration and its name.
        m_db->Prepare(R"sql(
            INSERT INTO vals(key, seq, name, fold, type, data)
            VALUES(?1, (SELECT IFNULL(MAX(seq), 0) + 1 FROM vals WHERE key = ?1), ?2, ?3, ?4, ?5)
            ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data)sql")
            .Bind(1, key)
            .Bind(2, name)
            .Bind(3, FoldName(name))
            .Bind(4, type)
            .BindBlob(5, data, size)
            .Run();
        Touch(key);
        return ERROR_SUCCESS;
    });
}

DWORD Hive::DeleteValue(KeyId key, std::string_view name) {
    return Transact(true, [&]() -> DWORD {
        if (!Exists(key))
            return ERROR_KEY_DELETED;
        m_db->Prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2")
            .Bind(1, key)
            .Bind(2, FoldName(name))
            .Run();
        // Must be read before Touch, whose own UPDATE would replace the number of changed rows.
        if (m_db->Changes() == 0)
            return ERROR_FILE_NOT_FOUND;
        Touch(key);
        return ERROR_SUCCESS;
    });
}

DWORD Hive::EnumValue(KeyId key, DWORD index, RegValue& value) {
    return Transact(false, [&]() -> DWORD {
        if (!Exists(key))
            return ERROR_KEY_DELETED;
        // The index counts rows, not seq: with seq 1, 3 and 4, index 1 is the value with 3. Each
        // call looks afresh, so deleting value 0 between calls moves the later ones down and a
        // rising index skips one.
        auto stmt =
            m_db->Prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY seq LIMIT 1 OFFSET ?2");
        if (!stmt.Bind(1, key).Bind(2, index).Step())
            return ERROR_NO_MORE_ITEMS;
        value = {stmt.Text(0), static_cast<DWORD>(stmt.Int(1)), stmt.Blob(2)};
        return ERROR_SUCCESS;
    });
}

DWORD Hive::EnumKey(KeyId key, DWORD index, std::string& name, FILETIME& written) {
    return Transact(false, [&]() -> DWORD {
        if (!Exists(key))
            return ERROR_KEY_DELETED;
        auto stmt =
            m_db->Prepare("SELECT name, written FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
        if (!stmt.Bind(1, key).Bind(2, index).Step())
            return ERROR_NO_MORE_ITEMS;
        name = stmt.Text(0);
        written = ToFileTime(stmt.Int(1));
        return ERROR_SUCCESS;
    });
}

DWORD Hive::Values(KeyId key, std::vector<RegValue>& values) {
    return Transact(false, [&]() -> DWORD {
        if (!Exists(key))
            return ERROR_KEY_DELETED;
        // Cleared only once the key is known to exist; for a deleted key the caller's list is left
        // as it was.
        values.clear();
        auto stmt = m_db->Prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY seq");
        for (stmt.Bind(1, key); stmt.Step();)
            values.push_back({stmt.Text(0), static_cast<DWORD>(stmt.Int(1)), stmt.Blob(2)});
        return ERROR_SUCCESS;
    });
}

// Gives ids, so a walk can go on without looking up names. A caller that needs the whole tree as
// of one moment must wrap the walk in a Transact of its own.
DWORD Hive::SubKeys(KeyId key, std::vector<SubKey>& subKeys) {
    return Transact(false, [&]() -> DWORD {
        if (!Exists(key))
            return ERROR_KEY_DELETED;
        subKeys.clear();
        auto stmt = m_db->Prepare("SELECT id, name FROM keys WHERE parent = ?1 ORDER BY fold");
        for (stmt.Bind(1, key); stmt.Step();)
            subKeys.push_back({stmt.Int(0), stmt.Text(1)});
        return ERROR_SUCCESS;
    });
}

DWORD Hive::QueryInfo(KeyId key, RegKeyInfo& info) {
    return Transact(false, [&]() -> DWORD {
        // Stands in for Exists, as the time is needed anyway.
        auto self = m_db->Prepare("SELECT written FROM keys WHERE id = ?1");
        if (!self.Bind(1, key).Step())
            return ERROR_KEY_DELETED;
        info.written = ToFileTime(self.Int(0));
        // The cast makes length count bytes instead of characters: "é" is 2 in UTF-8, not 1. MAX
        // over no rows is NULL, hence IFNULL. An aggregate query gives one row even for no
        // matches, so Step's result needs no check.
        auto keys = m_db->Prepare(
            "SELECT count(*), IFNULL(MAX(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1");
        keys.Bind(1, key).Step();
        info.subKeys = static_cast<DWORD>(keys.Int(0));
        info.maxSubKeyLen = static_cast<DWORD>(keys.Int(1));
        auto vals = m_db->Prepare("SELECT count(*), IFNULL(MAX(length(CAST(name AS BLOB))), 0), "
                                  "IFNULL(MAX(length(data)), 0) FROM vals WHERE key = ?1");
        vals.Bind(1, key).Step();
        info.values = static_cast<DWORD>(vals.Int(0));
        info.maxValueNameLen = static_cast<DWORD>(vals.Int(1));
        info.maxValueLen = static_cast<DWORD>(vals.Int(2));
        return ERROR_SUCCESS;
    });
}

} // namespace platform
