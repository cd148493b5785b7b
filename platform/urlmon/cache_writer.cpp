/*
 * Stores one response body as a URL cache entry: a file is reserved and opened, filled block by
 * block, then closed and registered under its URL with the saved head and dates. Begin must
 * succeed before Write or Commit do anything, since both refuse without an open stream. Until
 * Commit succeeds the file belongs to the writer, and a failed write, a failed commit or the
 * destructor deletes it through Abandon.
 */
#include "urlmon/cache_writer.h"

#include <platform/kernel.h>
#include <platform/wininet.h>

#include <cctype>
#include <charconv>
#include <filesystem>

namespace platform {

namespace {

ULONGLONG Ticks(const FILETIME& ft) {
    return (ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

FILETIME FromTicks(ULONGLONG ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// A missing or unreadable date gives a zero time. As an expiry that lies in the past, so the entry
// counts as stale at once.
FILETIME DateField(const ResponseHead& head, const char* name) {
    SYSTEMTIME time;
    FILETIME ft{};
    if (const auto value = head.Field(name); value && InternetTimeToSystemTimeA(value->c_str(), &time, 0))
        SystemTimeToFileTime(&time, &ft);
    return ft;
}

// Cache-Control max-age from now, else Expires; zero when neither says.
FILETIME Expiry(const ResponseHead& head) {
    const std::string control = head.Field("Cache-Control").value_or("");
    if (const size_t at = control.find("max-age="); at != std::string::npos) {
        ULONGLONG seconds = 0;
        const char* digits = control.c_str() + at + 8;
        if (std::from_chars(digits, control.c_str() + control.size(), seconds).ec == std::errc()) {
            FILETIME now;
            GetSystemTimeAsFileTime(&now);
            // File times count 100-nanosecond ticks, so max-age=60 adds 600,000,000. The cap of
            // 2^32 seconds keeps the product and the sum within 64 bits.
            return FromTicks(Ticks(now) + std::min<ULONGLONG>(seconds, 1ull << 32) * 10'000'000);
        }
    }
    return DateField(head, "Expires");
}

// The extension of the URL's last path segment (letters and digits only).
std::string Extension(const std::string& url) {
    std::string_view path = url;
    path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string extension;
    for (char c : path.substr(dot + 1))
        if (std::isalnum(static_cast<unsigned char>(c)))
            extension += c;
    return extension;
}

} // namespace

CacheWriter::~CacheWriter() {
    Abandon();
}

bool CacheWriter::MayKeep(const ResponseHead& head) {
    const std::string control = head.Field("Cache-Control").value_or("");
    return head.Status() == 200 && control.find("no-store") == std::string::npos;
}

bool CacheWriter::Begin(const std::string& url, const ResponseHead& head) {
    char file[MAX_PATH] = {};
    const std::string extension = Extension(url);
    if (!CreateUrlCacheEntryA(url.c_str(), 0, extension.empty() ? nullptr : extension.c_str(), file, 0))
        return false;
    m_stream = std::fopen(file, "wb");
    if (!m_stream) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return false;
    }
    // The members are set only once the stream is open, so Abandon has nothing to remove after a
    // refused Begin.
    m_url = url;
    m_file = file;
    m_head = head;
    return true;
}

bool CacheWriter::Write(const char* data, size_t size) {
    if (!m_stream)
        return false;
    if (std::fwrite(data, 1, size, m_stream) == size)
        return true;
    // This also clears the stream, so later writes and the commit return false.
    Abandon();
    return false;
}

bool CacheWriter::Commit() {
    if (!m_stream)
        return false;
    // Closing flushes what is still buffered, so a full disk may show only here; such an entry
    // must not be registered.
    const bool written = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    std::string headers = m_head.Text();
    const std::string extension = Extension(m_url);
    if (!written || !CommitUrlCacheEntryA(m_url.c_str(), m_file.c_str(), Expiry(m_head),
                                          DateField(m_head, "Last-Modified"), NORMAL_CACHE_ENTRY,
                                          reinterpret_cast<LPBYTE>(headers.data()),
                                          static_cast<DWORD>(headers.size()), extension.c_str(), nullptr)) {
        Abandon();
        return false;
    }
    // The file now belongs to the cache; with the name left in place, the destructor would delete
    // it.
    m_file.clear();
    return true;
}

void CacheWriter::Abandon() {
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_file.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_file, ignored);
        m_file.clear();
    }
}

} // namespace platform
