#pragma once

// One entry of the user's URL cache for one request of the moniker: whether a
// fresh copy exists, the entry's local file for reading and writing, a new
// entry whose file extension follows the response's MIME type, the commit
// with its header text and dates, and the deletion. The browser thread, the
// connection thread writing the body and the image filter's decoder use it,
// so every use of the file holds the manager's lock.

#include "runtime/CritSec.h"

#include <platform/wininet.h>

#include <string>
#include <vector>

// CheckCacheEntry's result bits.
#define CACHE_ENTRY_PRESENT 0x1  // an entry with a file that is not empty
#define CACHE_ENTRY_FRESH 0x2    // (with PRESENT) not expired
#define CACHE_ENTRY_MISSING 0x8  // no entry for the URL
#define CACHE_ENTRY_EXPIRED 0x10 // (with PRESENT) expired
#define CACHE_ENTRY_FAILED static_cast<int>(0x80000001)

class CCacheManager {
public:
    CCacheManager() = default;
    CCacheManager(const CCacheManager&) = delete;
    CCacheManager& operator=(const CCacheManager&) = delete;
    // Closes the file (the entry stays in the cache).
    virtual ~CCacheManager();

    // E_FAIL without an open file or when the write fails; the first write
    // after the file was opened empties it first.
    virtual HRESULT WriteCacheEntry(const void* pv, DWORD cb, DWORD* pcbWritten);
    // From the file's position: S_OK when all cb bytes came, S_FALSE when
    // fewer, E_FAIL without an open file or on failure.
    virtual HRESULT ReadCacheFile(void* pv, DWORD cb, DWORD* pcbRead);
    // 0 without an entry or when committed, 1 when the commit failed.
    virtual int CommitCacheEntry();
    // 0 when deleted or without a URL, 1 when the deletion failed.
    virtual int DeleteEntry();
    // The CACHE_ENTRY_* bits for the URL; an entry whose file is empty is
    // removed from the cache (FAILED).
    virtual int CheckCacheEntry(LPCWSTR pwzUrl);
    // Takes a copy of the block (cbInfo bytes, at least the structure; the
    // texts it points to stay the caller's). E_INVALIDARG for a block smaller
    // than the structure.
    virtual HRESULT SetCacheEntryInfo(const INTERNET_CACHE_ENTRY_INFO* pInfo, DWORD cbInfo);
    // A new entry for the URL with the type's extension, its file open. S_OK
    // or E_FAIL; throws a CWinErrorException when the URL cannot be
    // canonicalised.
    virtual HRESULT CreateCacheEntry(LPCWSTR pwzUrl, LPCWSTR pwzMimeType);
    // S_OK with the entry's information, S_FALSE with NULL without an entry.
    virtual HRESULT GetCacheEntryInfo(INTERNET_CACHE_ENTRY_INFO** ppInfo);

    // The extension for a new entry: the MIME database's, then the rules for
    // a few application types, then the URL's file name. Only letters and
    // digits (it names a file); empty when none fits. Throws a
    // CWinErrorException when the URL cannot be split.
    std::string GetExtensionFromMimeType(const std::string& strMimeType, const std::string& strUrl);
    // Opens the file of the current entry information; FALSE when it cannot,
    // or when its name is longer than MAX_PATH - 1 characters.
    BOOL NotifyNewCacheFile();
    void CloseCacheFile();
    int GetLastCheckResult() const { return m_nLastCheckResult; }
    // The open file (rewound by the mediator to serve a cached copy again).
    HANDLE GetFileHandle() const { return m_hFile; }

private:
    // Called with the lock held.
    BOOL OpenCacheFile();
    void CloseFileLocked();
    void ForgetEntry();

    CCritSec m_cs;
    std::vector<BYTE> m_EntryInfoBuffer; // own copy of the entry information
    INTERNET_CACHE_ENTRY_INFO* m_pEntryInfo = nullptr;
    std::string m_strLocalFileName; // at most MAX_PATH - 1 characters
    std::string m_strExtension;
    std::u16string m_strUrlWide;
    std::string m_strUrl;
    HANDLE m_hFile = nullptr;
    BOOL m_bFreshOpen = FALSE;
    BOOL m_bEntryPresent = FALSE;
    int m_nLastCheckResult = 0;
    DWORD m_dwBytesWritten = 0;
};
