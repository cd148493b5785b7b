#include "wininet/url_cache.h"

#include "core/private_files.h"
#include "core/state_root.h"
#include "registry/sqlite_db.h"
#include "wininet/internet_settings.h"
#include "wininet/user_database.h"

#include <platform/errors.h>
#include <platform/kernel.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <random>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS entries (
    url TEXT PRIMARY KEY,
    file TEXT NOT NULL,
    type INTEGER NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    expires INTEGER NOT NULL,
    accessed INTEGER NOT NULL,
    synced INTEGER NOT NULL,
    uses INTEGER NOT NULL,
    headers BLOB NOT NULL,
    extension TEXT NOT NULL
);
)sql";

constexpr DWORD kDefaultLimitKb = 50 * 1024;
constexpr size_t kMaxStem = 32;
constexpr size_t kMaxExtension = 16;

ULONGLONG LimitBytes() {
    return ULONGLONG{InternetSettingNumber("CacheLimit").value_or(kDefaultLimitKb)} * 1024;
}

ULONGLONG Now() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

// The letters and digits of text (and '-' and '_' when asked), at most max.
std::string Only(std::string_view text, size_t max, bool allowDashes) {
    std::string kept;
    for (char c : text) {
        if (kept.size() == max)
            break;
        if (std::isalnum(static_cast<unsigned char>(c)) || (allowDashes && (c == '-' || c == '_')))
            kept += c;
    }
    return kept;
}

// The last path segment of the URL without its query, as a file name stem.
std::string Stem(std::string_view url) {
    url = url.substr(0, std::min(url.find_first_of("?#"), url.size()));
    if (const size_t scheme = url.find("://"); scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
        url.remove_prefix(std::min(url.find('/'), url.size()));
    }
    std::string_view segment = url.substr(url.rfind('/') == std::string_view::npos ? 0 : url.rfind('/') + 1);
    segment = segment.substr(0, std::min(segment.rfind('.'), segment.size()));
    const std::string stem = Only(segment, kMaxStem, true);
    return stem.empty() ? "page" : stem;
}

} // namespace

std::string_view CacheKey(std::string_view url) {
    return url.substr(0, std::min(url.find('#'), url.size()));
}

UrlCache& UrlCache::Instance() {
    static UrlCache cache;
    return cache;
}

UrlCache::~UrlCache() = default;

DWORD UrlCache::Open() {
    if (m_db)
        return ERROR_SUCCESS;
    const auto user = UserDir();
    if (!user)
        return GetLastError();
    const std::filesystem::path directory = *user / "urlcache";
    if (!EnsurePrivateDir(directory))
        return GetLastError();
    DWORD error = ERROR_SUCCESS;
    m_db = OpenUserDatabase(directory / "index.sqlite", kSchema, &error);
    if (!m_db)
        return error;
    m_directory = directory;
    return ERROR_SUCCESS;
}

bool UrlCache::InDirectory(const std::string& file) const {
    const std::filesystem::path path = std::filesystem::path(file).lexically_normal();
    return path.parent_path() == m_directory && path.has_filename() &&
           !path.filename().string().starts_with("index.sqlite");
}

void UrlCache::RemoveEntryFile(const std::string& file) const {
    // The index is the user's file, which anything may have written: only a
    // file of the cache directory is ever removed.
    if (!InDirectory(file))
        return;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::optional<std::filesystem::path> UrlCache::Directory() {
    std::lock_guard lock(m_mutex);
    if (Open() != ERROR_SUCCESS)
        return std::nullopt;
    return m_directory;
}

DWORD UrlCache::Reserve(std::string_view url, std::string_view extension, std::string* file) {
    std::lock_guard lock(m_mutex);
    if (const DWORD opened = Open())
        return opened;
    const std::string stem = Stem(url);
    const std::string suffix = Only(extension, kMaxExtension, false);
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        char tag[17];
        std::snprintf(tag, sizeof tag, "%08llx", static_cast<unsigned long long>(random() & 0xFFFFFFFF));
        const std::filesystem::path path =
            m_directory / (stem + "-" + tag + (suffix.empty() ? "" : "." + suffix));
        if (path.string().size() >= MAX_PATH)
            return ERROR_FILENAME_EXCED_RANGE;
        const int fd = OpenPrivateFile(path, O_WRONLY | O_CREAT | O_EXCL);
        if (fd >= 0) {
            close(fd);
            *file = path.string();
            return ERROR_SUCCESS;
        }
        if (errno != EEXIST)
            return ERROR_ACCESS_DENIED;
    }
    return ERROR_FILE_EXISTS;
}

DWORD UrlCache::Commit(UrlCacheEntry entry) {
    std::lock_guard lock(m_mutex);
    if (const DWORD opened = Open())
        return opened;
    const std::filesystem::path file = std::filesystem::path(entry.file).lexically_normal();
    // The index's own files ("index.sqlite", its journal) are never entries;
    // a reserved name holds no dot before its extension.
    if (!InDirectory(file.string()))
        return ERROR_INVALID_PARAMETER;
    struct stat status {};
    if (lstat(file.c_str(), &status) != 0)
        return ERROR_FILE_NOT_FOUND;
    if (!S_ISREG(status.st_mode))
        return ERROR_INVALID_PARAMETER;
    entry.url = CacheKey(entry.url);
    entry.file = file.string();
    entry.size = static_cast<ULONGLONG>(status.st_size);
    entry.accessed = entry.synced = Now();
    try {
        std::string previous;
        m_db->Exec("BEGIN IMMEDIATE;");
        {
            auto find = m_db->Prepare("SELECT file FROM entries WHERE url = ?1");
            find.Bind(1, entry.url);
            if (find.Step())
                previous = find.Text(0);
        }
        m_db->Prepare("INSERT OR REPLACE INTO entries (url, file, type, size, modified, expires, accessed, "
                      "synced, uses,"
                      " headers, extension) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10)")
            .Bind(1, entry.url)
            .Bind(2, entry.file)
            .Bind(3, int64_t{entry.type})
            .Bind(4, static_cast<int64_t>(entry.size))
            .Bind(5, static_cast<int64_t>(entry.modified))
            .Bind(6, static_cast<int64_t>(entry.expires))
            .Bind(7, static_cast<int64_t>(entry.accessed))
            .Bind(8, static_cast<int64_t>(entry.synced))
            .BindBlob(9, entry.headers.data(), entry.headers.size())
            .Bind(10, entry.extension)
            .Run();
        m_db->Exec("COMMIT;");
        if (!previous.empty() && previous != entry.file)
            RemoveEntryFile(previous);
        Trim(entry.url);
    } catch (const SqliteError&) {
        try {
            m_db->Exec("ROLLBACK;");
        } catch (const SqliteError&) {
        }
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

// Called with the lock held.
void UrlCache::Trim(std::string_view kept) {
    const ULONGLONG limit = LimitBytes();
    for (;;) {
        auto total = m_db->Prepare("SELECT COALESCE(SUM(size), 0) FROM entries");
        total.Step();
        if (static_cast<ULONGLONG>(total.Int(0)) <= limit)
            return;
        auto oldest =
            m_db->Prepare("SELECT url, file FROM entries WHERE url <> ?1 ORDER BY accessed LIMIT 1");
        oldest.Bind(1, kept);
        if (!oldest.Step())
            return; // the entry just committed stays, even alone above the limit
        const std::string url = oldest.Text(0), file = oldest.Text(1);
        m_db->Prepare("DELETE FROM entries WHERE url = ?1").Bind(1, url).Run();
        RemoveEntryFile(file);
    }
}

DWORD UrlCache::Lookup(std::string_view url, UrlCacheEntry* entry) {
    std::lock_guard lock(m_mutex);
    if (const DWORD opened = Open())
        return opened;
    const std::string key(CacheKey(url));
    try {
        {
            auto find = m_db->Prepare(
                "SELECT url, file, type, size, modified, expires, accessed, synced, uses, headers,"
                " extension FROM entries WHERE url = ?1");
            find.Bind(1, key);
            if (!find.Step())
                return ERROR_FILE_NOT_FOUND;
            entry->url = find.Text(0);
            entry->file = find.Text(1);
            entry->type = static_cast<DWORD>(find.Int(2));
            entry->size = static_cast<ULONGLONG>(find.Int(3));
            entry->modified = static_cast<ULONGLONG>(find.Int(4));
            entry->expires = static_cast<ULONGLONG>(find.Int(5));
            entry->accessed = static_cast<ULONGLONG>(find.Int(6));
            entry->synced = static_cast<ULONGLONG>(find.Int(7));
            entry->uses = static_cast<DWORD>(find.Int(8)) + 1;
            const std::vector<uint8_t> headers = find.Blob(9);
            entry->headers.assign(headers.begin(), headers.end());
            entry->extension = find.Text(10);
        }
        struct stat status {};
        if (!InDirectory(entry->file) || lstat(entry->file.c_str(), &status) != 0 ||
            !S_ISREG(status.st_mode)) {
            m_db->Prepare("DELETE FROM entries WHERE url = ?1").Bind(1, key).Run();
            return ERROR_FILE_NOT_FOUND;
        }
        m_db->Prepare("UPDATE entries SET accessed = ?2, uses = uses + 1 WHERE url = ?1")
            .Bind(1, key)
            .Bind(2, static_cast<int64_t>(Now()))
            .Run();
    } catch (const SqliteError&) {
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

DWORD UrlCache::Remove(std::string_view url) {
    std::lock_guard lock(m_mutex);
    if (const DWORD opened = Open())
        return opened;
    const std::string key(CacheKey(url));
    try {
        std::string file;
        {
            auto find = m_db->Prepare("SELECT file FROM entries WHERE url = ?1");
            find.Bind(1, key);
            if (!find.Step())
                return ERROR_FILE_NOT_FOUND;
            file = find.Text(0);
        }
        m_db->Prepare("DELETE FROM entries WHERE url = ?1").Bind(1, key).Run();
        RemoveEntryFile(file);
    } catch (const SqliteError&) {
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

} // namespace platform
