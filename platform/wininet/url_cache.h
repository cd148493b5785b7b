#pragma once

// The user's URL cache: an SQLite index (shared by the user's processes, WAL)
// and a private directory of entry files, both under the user's state
// directory. A file is reserved first (a new, unique, empty file, which no
// lookup sees), written by its owner, then committed with its times, type and
// header text; a commit for a URL that has an entry replaces it (and removes
// the old file unless it is the same one). After each commit the least
// recently used entries go until the files fit the size limit (the setting
// "CacheLimit", internet_settings.h).
// Results are Win32 error codes (0 for success).

#include <platform/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class SqliteDb;

struct UrlCacheEntry {
    std::string url;
    std::string file;
    DWORD type = 0;
    ULONGLONG size = 0;
    ULONGLONG modified = 0; // FILETIME values
    ULONGLONG expires = 0;
    ULONGLONG accessed = 0;
    ULONGLONG synced = 0;
    DWORD uses = 0;
    std::string headers;
    std::string extension;
};

class UrlCache {
public:
    static UrlCache& Instance();
    ~UrlCache();

    // A new empty file for url, named after the URL's last path segment and
    // the extension (only letters and digits of each are kept).
    DWORD Reserve(std::string_view url, std::string_view extension, std::string* file);
    // entry.file must name a regular file directly in the cache directory
    // (ERROR_INVALID_PARAMETER otherwise: the name may come from a server);
    // its size is taken from the file.
    DWORD Commit(UrlCacheEntry entry);
    // ERROR_FILE_NOT_FOUND when there is no entry, or its file is gone or
    // not in the cache directory (the entry then goes too, the file stays).
    // A lookup counts as a use.
    DWORD Lookup(std::string_view url, UrlCacheEntry* entry);
    // Removes the entry and its file.
    DWORD Remove(std::string_view url);

    // The cache directory (created when needed), or nothing.
    std::optional<std::filesystem::path> Directory();

private:
    UrlCache() = default;
    DWORD Open();
    void Trim(std::string_view kept);
    // Whether file lies directly in the cache directory and is not the index.
    bool InDirectory(const std::string& file) const;
    void RemoveEntryFile(const std::string& file) const;

    std::mutex m_mutex;
    std::filesystem::path m_directory;
    std::unique_ptr<SqliteDb> m_db;
};

// The URL a cache entry is kept under: the URL without its fragment.
std::string_view CacheKey(std::string_view url);

} // namespace platform
