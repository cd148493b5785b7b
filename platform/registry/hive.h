#pragma once

// One hive: a tree of keys with typed values in an SQLite file that several
// processes use at once (WAL mode, busy timeout, one connection per process).
// Keys are identified by ids that are never reused, so an open key keeps
// working while others write, and a deleted one is noticed.

#include "registry/change_counter.h"
#include "registry/key_path.h"
#include "registry/sqlite_db.h"

#include <platform/errors.h>
#include <platform/types.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using KeyId = int64_t;

struct RegValue {
    std::string name;
    DWORD type = 0;
    std::vector<uint8_t> data;
};

struct RegKeyInfo {
    DWORD subKeys = 0;
    DWORD maxSubKeyLen = 0;
    DWORD values = 0;
    DWORD maxValueNameLen = 0;
    DWORD maxValueLen = 0;
    FILETIME written = {};
};

class VXAPI Hive {
public:
    // The machine hive (<state root>/machine) and the calling user's hive.
    static Hive& Machine();
    static Hive& User();

    // The file that holds a hive in its directory, and the marker file whose
    // presence makes the hive read-only for every process (as a read-only
    // file does for users other than root).
    static constexpr const char* kFileName = "hive.db";
    static constexpr const char* kReadOnlyMarker = "hive.readonly";

    // Where a hive's root lies in the registry's namespace, whose own root is
    // level 1: \REGISTRY\MACHINE and \REGISTRY\USER\<user>. Keys nest at most
    // kMaxKeyDepth levels in it.
    static constexpr size_t kMachineLevel = 2;
    static constexpr size_t kUserLevel = 3;

    Hive(std::filesystem::path dir, size_t rootLevel);
    ~Hive();

    static constexpr KeyId kRoot = 1;

    // Whether this process may change the hive now: the file and its
    // directory are writable and there is no read-only marker.
    bool Writable();

    // Runs fn() inside one transaction of this hive (taking the write lock
    // at once when write is set) that commits when fn returns ERROR_SUCCESS
    // and rolls back otherwise. Nested calls on the same thread join the
    // outer transaction. A write on a hive that may not be written gives
    // ERROR_ACCESS_DENIED; database failures become Win32 errors.
    template <class F> DWORD Transact(bool write, F&& fn) {
        std::lock_guard lock(m_mutex);
        try {
            Db();
            if (write && !MayWrite())
                return ERROR_ACCESS_DENIED;
            if (m_depth > 0)
                return fn();
            Scope scope(*this, write);
            const DWORD result = fn();
            if (result == ERROR_SUCCESS)
                scope.Commit();
            return result;
        } catch (const SqliteError& e) {
            return ToWin32(e);
        }
    }

    // Key operations relative to an existing key; ERROR_KEY_DELETED when
    // that key no longer exists, ERROR_INVALID_PARAMETER for a path that
    // reaches deeper than kMaxKeyDepth.
    DWORD OpenKey(KeyId from, const KeyPath& path, KeyId& key);
    DWORD CreateKey(KeyId from, const KeyPath& path, KeyId& key, bool& created);
    // Deletes the key at path (from itself when path is empty; never the
    // root). Without tree, a key with subkeys is refused (ERROR_ACCESS_DENIED).
    DWORD DeleteKey(KeyId from, const KeyPath& path, bool tree);
    // Removes every value and subkey of the key.
    DWORD ClearKey(KeyId key);

    // Value names: "" is the default value.
    DWORD QueryValue(KeyId key, std::string_view name, RegValue& value);
    DWORD SetValue(KeyId key, std::string_view name, DWORD type, const uint8_t* data, size_t size);
    DWORD DeleteValue(KeyId key, std::string_view name);
    // Values in creation order, subkeys in case-insensitive name order.
    DWORD EnumValue(KeyId key, DWORD index, RegValue& value);
    DWORD EnumKey(KeyId key, DWORD index, std::string& name, FILETIME& written);
    // All of them at once, in the same orders, for walking a whole tree.
    struct SubKey {
        KeyId id;
        std::string name;
    };
    DWORD Values(KeyId key, std::vector<RegValue>& values);
    DWORD SubKeys(KeyId key, std::vector<SubKey>& subKeys);
    DWORD QueryInfo(KeyId key, RegKeyInfo& info);

    // A count that grows whenever the hive may have changed since the last
    // call: a write this process or another committed, a new connection. A
    // load from the shared change counter (or, where that cannot be mapped,
    // a read of SQLite's data_version), for callers that keep what they read
    // and must notice changes.
    DWORD ChangeCount(uint64_t& count);

private:
    class Scope {
    public:
        Scope(Hive& hive, bool write);
        ~Scope();
        void Commit();

    private:
        Hive& m_hive;
        bool m_write;
        bool m_done = false;
    };

    SqliteDb& Db();
    bool MayWrite();
    void Open();
    bool Exists(KeyId key);
    size_t Level(KeyId key);
    void DeleteSubKeys(KeyId key);
    std::optional<KeyId> Child(KeyId parent, const std::string& name);
    void Touch(KeyId key);
    static DWORD ToWin32(const SqliteError& e);

    std::filesystem::path m_dir;
    size_t m_rootLevel;
    std::recursive_mutex m_mutex;
    std::unique_ptr<SqliteDb> m_db;
    bool m_fileWritable = false;
    int m_pid = 0;
    int m_depth = 0;
    // ChangeCount's state: this process's part of the count, the commits of
    // every process, and, without those, the connection's data_version when
    // it was last read (none after a new connection).
    uint64_t m_changes = 0;
    ChangeCounter m_commits;
    std::optional<int64_t> m_dataVersion;
};

} // namespace platform
