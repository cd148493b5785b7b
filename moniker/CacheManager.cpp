/*
 * Ties one WinINet URL cache entry to its open local file. CheckCacheEntry takes up an existing
 * entry and CreateCacheEntry makes a new one; ReadCacheFile and WriteCacheEntry then work on the
 * file, and CommitCacheEntry records it under the URL with its dates and header. m_pEntryInfo
 * points into m_EntryInfoBuffer, so the two must be replaced together. Reads and writes share one
 * handle and thus one file position.
 */
#include "moniker/CacheManager.h"

#include "moniker/MimeExtensionMap.h"

#include "runtime/ScopedLock.h"
#include "runtime/WideText.h"
#include "runtime/WinErrorException.h"

#include <platform/files.h>
#include <platform/kernel.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Committed as the entry's header when the entry information carries none.
constexpr char kDefaultHeader[] = "HTTP/1.0 200 OK\r\n\r\n";
constexpr DWORD kCanonicalSize = 4096;
constexpr size_t kMaxUrlExtension = 3;
// The block a new entry's information lives in.
constexpr DWORD kNewEntryInfoSize = 512;

std::string Narrow(LPCWSTR pwz) {
    if (!pwz)
        return {};
    size_t cch = 0;
    while (pwz[cch])
        ++cch;
    return WideToAnsi(pwz, cch).str();
}

// Joins both halves so that times compare as plain numbers; an unset time is 0 and lies before any
// current time.
ULONGLONG Ticks(const FILETIME& ft) {
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// An extension names a file of the cache: letters and digits only.
std::string Sanitised(const std::string& strExtension) {
    // One other character discards the whole extension instead of being stripped, and the caller
    // then tries its next source. An empty text stays empty.
    const bool bSafe = std::all_of(strExtension.begin(), strExtension.end(),
                                   [](unsigned char c) { return std::isalnum(c) != 0; });
    return bSafe ? strExtension : std::string();
}

// The rules for application types the database may lack.
std::string ApplicationExtension(const std::string& strSubtype) {
    // These words match anywhere, so "vnd.ms-powerpoint" gives "ppt", while "zip" must be the
    // whole subtype: "x-zip-compressed" gives nothing.
    if (strSubtype.find("rtf") != std::string::npos || strSubtype.find("richtext") != std::string::npos)
        return "rtf";
    if (strSubtype.find("powerpoint") != std::string::npos)
        return "ppt";
    if (strSubtype == "zip")
        return "zip";
    return {};
}

// At most three characters after the last dot of the URL path's file name.
std::string UrlExtension(const std::string& strUrl) {
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    // A non-zero length beside a null pointer makes WinINet return a pointer into strUrl instead
    // of a copy. The part is not NUL-terminated there, so its length has to be used with it.
    parts.dwUrlPathLength = 1; // pointers into the text
    // Asking for the extra information splits the query off the path; otherwise a dot in the query
    // could be taken for the file name's.
    parts.dwExtraInfoLength = 1;
    if (!InternetCrackUrlA(strUrl.c_str(), 0, 0, &parts))
        ThrowLastError("CCacheManager::GetExtensionFromMimeType");
    const std::string strPath(parts.lpszUrlPath ? parts.lpszUrlPath : "", parts.dwUrlPathLength);
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
    const std::string strName = strPath.substr(strPath.rfind('/') + 1);
    const size_t dot = strName.rfind('.');
    // "index.html" gives "htm"; a name ending in its dot gives an empty text.
    return dot == std::string::npos ? std::string() : strName.substr(dot + 1, kMaxUrlExtension);
}

} // namespace

CCacheManager::~CCacheManager() {
    CloseCacheFile();
}

BOOL CCacheManager::OpenCacheFile() {
    // The previous file is closed first, so reopening under another name does not leak its handle.
    CloseFileLocked();
    if (m_strLocalFileName.empty())
        return FALSE;
    // OPEN_ALWAYS creates a file that has vanished from the disk. It then has size 0, which
    // CheckCacheEntry recognises as an unusable entry.
    const HANDLE hFile =
        CreateFileA(m_strLocalFileName.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    m_hFile = hFile;
    // Arms the truncation in WriteCacheEntry; a file that is only read keeps its contents.
    m_bFreshOpen = TRUE;
    return TRUE;
}

void CCacheManager::CloseFileLocked() {
    // Null alone means closed: OpenCacheFile never stores INVALID_HANDLE_VALUE here.
    if (m_hFile) {
        CloseHandle(m_hFile);
        m_hFile = nullptr;
    }
}

void CCacheManager::CloseCacheFile() {
    CScopedLock lock(m_cs);
    CloseFileLocked();
}

void CCacheManager::ForgetEntry() {
    m_EntryInfoBuffer.clear();
    m_pEntryInfo = nullptr;
}

int CCacheManager::CheckCacheEntry(LPCWSTR pwzUrl) {
    CScopedLock lock(m_cs);
    const std::string strUrl = Narrow(pwzUrl);
    DWORD cbInfo = 0;
    int nResult = CACHE_ENTRY_FAILED;
    // Called without a buffer to learn the size, so an existing entry is expected to show up as a
    // failure with ERROR_INSUFFICIENT_BUFFER and the size in cbInfo.
    if (GetUrlCacheEntryInfoA(strUrl.c_str(), nullptr, &cbInfo)) {
        nResult = CACHE_ENTRY_FAILED; // an answer without a size is none we can use
    } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
        nResult = CACHE_ENTRY_MISSING;
    } else if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && cbInfo >= sizeof(INTERNET_CACHE_ENTRY_INFO)) {
        m_EntryInfoBuffer.assign(cbInfo, 0);
        auto* pInfo = reinterpret_cast<INTERNET_CACHE_ENTRY_INFO*>(m_EntryInfoBuffer.data());
        // The entry can change or go between the two calls, so the second is checked as well. The
        // name must leave room for its NUL within MAX_PATH.
        if (!GetUrlCacheEntryInfoA(strUrl.c_str(), pInfo, &cbInfo) || !pInfo->lpszLocalFileName ||
            std::strlen(pInfo->lpszLocalFileName) >= MAX_PATH) {
            ForgetEntry();
        } else {
            m_pEntryInfo = pInfo;
            m_strUrlWide = pwzUrl;
            m_strUrl = strUrl;
            m_strLocalFileName = pInfo->lpszLocalFileName;
            FILETIME ftNow{};
            GetSystemTimeAsFileTime(&ftNow);
            if (OpenCacheFile()) {
                const DWORD dwSize = GetFileSize(m_hFile, nullptr);
                if (dwSize == 0 || dwSize == INVALID_FILE_SIZE) {
                    // The handle was opened without delete sharing, so it must be closed before
                    // the cache can remove the file.
                    CloseFileLocked();
                    ForgetEntry();
                    DeleteUrlCacheEntryA(strUrl.c_str());
                } else {
                    m_bEntryPresent = TRUE;
                    // The size on disk replaces the recorded one. The result below is 0x3 for a
                    // fresh entry and 0x11 for an expired one; an expiry time equal to now counts
                    // as expired.
                    m_pEntryInfo->dwSizeLow = dwSize;
                    // An entry without an expiry time counts as expired.
                    nResult = Ticks(ftNow) < Ticks(m_pEntryInfo->ExpireTime)
                                  ? CACHE_ENTRY_PRESENT | CACHE_ENTRY_FRESH
                                  : CACHE_ENTRY_PRESENT | CACHE_ENTRY_EXPIRED;
                }
            }
        }
    }
    m_nLastCheckResult = nResult;
    return nResult;
}

// Lends a pointer into the manager's own buffer. It becomes invalid when a later check, creation
// or SetCacheEntryInfo replaces that buffer.
HRESULT CCacheManager::GetCacheEntryInfo(INTERNET_CACHE_ENTRY_INFO** ppInfo) {
    if (!ppInfo)
        return E_POINTER;
    CScopedLock lock(m_cs);
    *ppInfo = m_bEntryPresent ? m_pEntryInfo : nullptr;
    return *ppInfo ? S_OK : S_FALSE;
}

HRESULT CCacheManager::SetCacheEntryInfo(const INTERNET_CACHE_ENTRY_INFO* pInfo, DWORD cbInfo) {
    CScopedLock lock(m_cs);
    // A caller may edit the block lent by GetCacheEntryInfo in place and hand it back; there is
    // nothing to copy then.
    if (pInfo && pInfo == m_pEntryInfo)
        return S_OK;
    if (!pInfo || cbInfo < sizeof(INTERNET_CACHE_ENTRY_INFO))
        return E_INVALIDARG;
    // Copied before the old buffer is given up, since pInfo may point into it. The copy is
    // shallow: header text and extension must stay alive until CommitCacheEntry has read them.
    std::vector<BYTE> copy(reinterpret_cast<const BYTE*>(pInfo),
                           reinterpret_cast<const BYTE*>(pInfo) + cbInfo);
    m_EntryInfoBuffer.swap(copy);
    m_pEntryInfo = reinterpret_cast<INTERNET_CACHE_ENTRY_INFO*>(m_EntryInfoBuffer.data());
    return S_OK;
}

// Tries each source only while the result is still empty. "text/html; charset=utf-8" is looked up
// as "text/html".
std::string CCacheManager::GetExtensionFromMimeType(const std::string& strMimeType,
                                                    const std::string& strUrl) {
    std::string strType = strMimeType;
    const size_t semicolon = strType.find(';');
    if (semicolon != std::string::npos && semicolon > 0)
        strType.resize(semicolon);
    std::string strExtension = LookUpMimeExtension(strType);
    if (strType == "image/vjpg") {
        strExtension = "bmp";
    } else if (const size_t dot = strExtension.find('.'); dot != std::string::npos) {
        // Drops everything up to the first dot, so ".gif" becomes "gif"; Sanitised would otherwise
        // reject it for the dot.
        strExtension.erase(0, dot + 1);
    }
    strExtension = Sanitised(strExtension);
    const size_t slash = strType.find('/');
    if (strExtension.empty() && slash != std::string::npos && slash > 0 &&
        strType.substr(0, slash) == "application")
        strExtension = ApplicationExtension(strType.substr(slash + 1));
    // The URL is split only when the type gave nothing, so one that cannot be split does not throw
    // for a known type.
    if (strExtension.empty())
        strExtension = Sanitised(UrlExtension(strUrl));
    return strExtension;
}

HRESULT CCacheManager::CreateCacheEntry(LPCWSTR pwzUrl, LPCWSTR pwzMimeType) {
    CScopedLock lock(m_cs);
    // Cleared before anything can fail or throw, so that a failed creation leaves no URL for
    // DeleteEntry to act on.
    ForgetEntry();
    m_strUrlWide.clear();
    m_strUrl.clear();
    const std::string strUrl = Narrow(pwzUrl);
    m_strExtension = GetExtensionFromMimeType(Narrow(pwzMimeType), strUrl);
    char szCanonical[kCanonicalSize];
    DWORD cchCanonical = sizeof szCanonical;
    if (!InternetCanonicalizeUrlA(strUrl.c_str(), szCanonical, &cchCanonical, ICU_BROWSER_MODE))
        ThrowLastError("CCacheManager::CreateCacheEntry");
    char szFileName[MAX_PATH] = {};
    if (!CreateUrlCacheEntryA(szCanonical, 0, m_strExtension.empty() ? nullptr : m_strExtension.c_str(),
                              szFileName, 0))
        return E_FAIL;
    m_bEntryPresent = TRUE;
    m_strLocalFileName = szFileName;
    m_strUrlWide = pwzUrl ? pwzUrl : u"";
    m_strUrl = strUrl;
    // Zeroed, so until the caller fills in more, a commit uses no dates, the normal entry type and
    // the default header.
    m_EntryInfoBuffer.assign(kNewEntryInfoSize, 0);
    m_pEntryInfo = reinterpret_cast<INTERNET_CACHE_ENTRY_INFO*>(m_EntryInfoBuffer.data());
    m_pEntryInfo->dwStructSize = kNewEntryInfoSize;
    // These pointers borrow the text of the member strings assigned above. Changing one of those
    // strings can leave its pointer dangling.
    m_pEntryInfo->lpszSourceUrlName = m_strUrl.data();
    m_pEntryInfo->lpszLocalFileName = m_strLocalFileName.data();
    m_pEntryInfo->lpszFileExtension = m_strExtension.data();
    return OpenCacheFile() ? S_OK : E_FAIL;
}

HRESULT CCacheManager::WriteCacheEntry(const void* pv, DWORD cb, DWORD* pcbWritten) {
    CScopedLock lock(m_cs);
    if (pcbWritten)
        *pcbWritten = 0;
    if (!m_hFile)
        return E_FAIL;
    // Emptying waits for the first write, so an opened copy can still be read. The flag falls only
    // after success, so a failed truncation is tried again by the next write.
    if (m_bFreshOpen) {
        // The first write replaces what the file held.
        if (SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
            !SetEndOfFile(m_hFile))
            return E_FAIL;
        m_bFreshOpen = FALSE;
    }
    DWORD cbWritten = 0;
    if (!WriteFile(m_hFile, pv, cb, &cbWritten, nullptr))
        return E_FAIL;
    m_dwBytesWritten += cbWritten;
    if (pcbWritten)
        *pcbWritten = cbWritten;
    return S_OK;
}

HRESULT CCacheManager::ReadCacheFile(void* pv, DWORD cb, DWORD* pcbRead) {
    CScopedLock lock(m_cs);
    if (pcbRead)
        *pcbRead = 0;
    DWORD cbRead = 0;
    if (!m_hFile || !ReadFile(m_hFile, pv, cb, &cbRead, nullptr))
        return E_FAIL;
    if (pcbRead)
        *pcbRead = cbRead;
    // A short read is how the end of the file shows: S_FALSE with the last bytes, then with 0.
    return cbRead == cb ? S_OK : S_FALSE;
}

int CCacheManager::CommitCacheEntry() {
    CScopedLock lock(m_cs);
    if (!m_bEntryPresent || !m_pEntryInfo)
        return 0;
    const char* pszHeader = kDefaultHeader;
    if (m_pEntryInfo->lpHeaderInfo) {
        // The length is taken with strlen below, so a header set by the caller must be
        // NUL-terminated.
        pszHeader = m_pEntryInfo->lpHeaderInfo;
        m_pEntryInfo->dwSizeLow = m_dwBytesWritten;
    }
    // Pushes the written bytes to disk before the cache records the file.
    if (m_hFile)
        FlushFileBuffers(m_hFile);
    const BOOL bCommitted = CommitUrlCacheEntryA(
        m_strUrl.c_str(), m_strLocalFileName.c_str(), m_pEntryInfo->ExpireTime,
        m_pEntryInfo->LastModifiedTime,
        m_pEntryInfo->CacheEntryType ? m_pEntryInfo->CacheEntryType : NORMAL_CACHE_ENTRY,
        reinterpret_cast<LPBYTE>(const_cast<char*>(pszHeader)), static_cast<DWORD>(std::strlen(pszHeader)),
        m_pEntryInfo->lpszFileExtension, nullptr);
    return bCommitted ? 0 : 1;
}

int CCacheManager::DeleteEntry() {
    CScopedLock lock(m_cs);
    if (m_strUrl.empty())
        return 0;
    return DeleteUrlCacheEntryA(m_strUrl.c_str()) ? 0 : 1;
}

BOOL CCacheManager::NotifyNewCacheFile() {
    CScopedLock lock(m_cs);
    if (!m_pEntryInfo || !m_pEntryInfo->lpszLocalFileName)
        return FALSE;
    // A name the mediator built from a directory and a server's file name may
    // be longer than any path: it is refused, never cut.
    const size_t cchName = strnlen(m_pEntryInfo->lpszLocalFileName, MAX_PATH);
    // strnlen stops at MAX_PATH, so that result means the name is too long; with MAX_PATH 260, 259
    // characters are the most accepted.
    if (cchName >= MAX_PATH)
        return FALSE;
    m_strLocalFileName.assign(m_pEntryInfo->lpszLocalFileName, cchName);
    // Closes any file open before, creates this one if it does not exist and arms the truncation
    // for the first write.
    return OpenCacheFile();
}
