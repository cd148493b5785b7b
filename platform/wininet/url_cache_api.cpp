// The URL cache's calls over the user's cache (url_cache.*).
#include "wininet/url_cache.h"

#include <platform/errors.h>
#include <platform/wininet.h>

#include <cstring>

namespace {

using platform::UrlCache;
using platform::UrlCacheEntry;

BOOL Result(DWORD error) {
    if (error == ERROR_SUCCESS)
        return TRUE;
    SetLastError(error);
    return FALSE;
}

FILETIME Split(ULONGLONG value) {
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

ULONGLONG Combined(const FILETIME& ft) {
    return (ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

// Copies text and a NUL at *next, moving it on.
LPSTR Place(const std::string& text, char*& next) {
    LPSTR placed = next;
    std::memcpy(next, text.data(), text.size());
    next[text.size()] = '\0';
    next += text.size() + 1;
    return placed;
}

} // namespace

BOOL GetUrlCacheEntryInfoA(LPCSTR lpszUrlName, LPINTERNET_CACHE_ENTRY_INFOA lpCacheEntryInfo,
                           LPDWORD lpcbCacheEntryInfo) {
    if (!lpszUrlName || !lpcbCacheEntryInfo)
        return Result(ERROR_INVALID_PARAMETER);
    UrlCacheEntry entry;
    if (const DWORD error = UrlCache::Instance().Lookup(lpszUrlName, &entry))
        return Result(error);
    const size_t needed = sizeof(INTERNET_CACHE_ENTRY_INFOA) + entry.url.size() + entry.file.size() +
                          entry.headers.size() + entry.extension.size() + 4;
    if (!lpCacheEntryInfo || *lpcbCacheEntryInfo < needed) {
        *lpcbCacheEntryInfo = static_cast<DWORD>(needed);
        return Result(ERROR_INSUFFICIENT_BUFFER);
    }
    INTERNET_CACHE_ENTRY_INFOA& info = *lpCacheEntryInfo;
    info = {};
    info.dwStructSize = sizeof info;
    char* next = reinterpret_cast<char*>(lpCacheEntryInfo + 1);
    info.lpszSourceUrlName = Place(entry.url, next);
    info.lpszLocalFileName = Place(entry.file, next);
    info.lpHeaderInfo = Place(entry.headers, next);
    info.dwHeaderInfoSize = static_cast<DWORD>(entry.headers.size());
    info.lpszFileExtension = Place(entry.extension, next);
    info.CacheEntryType = entry.type;
    info.dwUseCount = entry.uses;
    info.dwHitRate = entry.uses;
    info.dwSizeLow = static_cast<DWORD>(entry.size);
    info.dwSizeHigh = static_cast<DWORD>(entry.size >> 32);
    info.LastModifiedTime = Split(entry.modified);
    info.ExpireTime = Split(entry.expires);
    info.LastAccessTime = Split(entry.accessed);
    info.LastSyncTime = Split(entry.synced);
    *lpcbCacheEntryInfo = static_cast<DWORD>(needed);
    return TRUE;
}

BOOL CreateUrlCacheEntryA(LPCSTR lpszUrlName, DWORD, LPCSTR lpszFileExtension, LPSTR lpszFileName, DWORD) {
    if (!lpszUrlName || !lpszFileName)
        return Result(ERROR_INVALID_PARAMETER);
    std::string file;
    if (const DWORD error =
            UrlCache::Instance().Reserve(lpszUrlName, lpszFileExtension ? lpszFileExtension : "", &file))
        return Result(error);
    std::memcpy(lpszFileName, file.c_str(), file.size() + 1); // Reserve keeps it below MAX_PATH
    return TRUE;
}

BOOL CommitUrlCacheEntryA(LPCSTR lpszUrlName, LPCSTR lpszLocalFileName, FILETIME ExpireTime,
                          FILETIME LastModifiedTime, DWORD CacheEntryType, LPBYTE lpHeaderInfo,
                          DWORD cchHeaderInfo, LPCSTR lpszFileExtension, LPCSTR) {
    if (!lpszUrlName || !lpszLocalFileName)
        return Result(ERROR_INVALID_PARAMETER);
    UrlCacheEntry entry;
    entry.url = lpszUrlName;
    entry.file = lpszLocalFileName;
    entry.type = CacheEntryType;
    entry.expires = Combined(ExpireTime);
    entry.modified = Combined(LastModifiedTime);
    if (lpHeaderInfo) {
        const auto* text = reinterpret_cast<const char*>(lpHeaderInfo);
        entry.headers.assign(text, cchHeaderInfo ? cchHeaderInfo : std::strlen(text));
    }
    entry.extension = lpszFileExtension ? lpszFileExtension : "";
    return Result(UrlCache::Instance().Commit(std::move(entry)));
}

BOOL DeleteUrlCacheEntryA(LPCSTR lpszUrlName) {
    if (!lpszUrlName)
        return Result(ERROR_INVALID_PARAMETER);
    return Result(UrlCache::Instance().Remove(lpszUrlName));
}
