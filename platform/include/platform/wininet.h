#pragma once

// WinInet: the global internet options, as far as the reconfiguration of the
// browser's proxy reads and sets them (the per-connection options: the proxy
// flags and the proxy server of the LAN and of each dial-up entry; the
// "settings changed" notice); Internet dates; URL cracking, combining and
// canonicalising; the connection state; the user's URL cache and cookies.
// See platform/wininet/README.md for where their values live.

#include <platform/types.h>

#include <string>

using HINTERNET = LPVOID;

// Options (the dwOption of InternetQueryOptionA and InternetSetOptionA).
#define INTERNET_OPTION_REFRESH 37
#define INTERNET_OPTION_SETTINGS_CHANGED 39
#define INTERNET_OPTION_PER_CONNECTION_OPTION 75

// The options inside a per-connection option list.
#define INTERNET_PER_CONN_FLAGS 1
#define INTERNET_PER_CONN_PROXY_SERVER 2

// INTERNET_PER_CONN_FLAGS bits.
#define PROXY_TYPE_DIRECT 0x00000001
#define PROXY_TYPE_PROXY 0x00000002
#define PROXY_TYPE_AUTO_PROXY_URL 0x00000004
#define PROXY_TYPE_AUTO_DETECT 0x00000008

#define ERROR_INTERNET_INVALID_OPTION 12009L
#define ERROR_INTERNET_BAD_OPTION_LENGTH 12010L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L

struct INTERNET_PER_CONN_OPTIONA {
    DWORD dwOption;
    union {
        DWORD dwValue;
        LPSTR pszValue; // a query's text is GlobalAlloc'ed: the caller frees it with GlobalFree
        FILETIME ftValue;
    } Value;
};
using LPINTERNET_PER_CONN_OPTIONA = INTERNET_PER_CONN_OPTIONA*;

struct INTERNET_PER_CONN_OPTION_LISTA {
    DWORD dwSize;        // sizeof(INTERNET_PER_CONN_OPTION_LISTA)
    LPSTR pszConnection; // a dial-up entry's name; NULL for the LAN
    DWORD dwOptionCount; // at least 1
    DWORD dwOptionError; // the index of the option that failed
    LPINTERNET_PER_CONN_OPTIONA pOptions;
};
using LPINTERNET_PER_CONN_OPTION_LISTA = INTERNET_PER_CONN_OPTION_LISTA*;

// hInternet must be NULL: these options are global. Per-connection options:
// lpBuffer is an option list and the length its size; the list is checked
// whole before anything is read or set. FALSE with the last error
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE (a handle), ERROR_INTERNET_INVALID_OPTION
// (an option not here), ERROR_INTERNET_BAD_OPTION_LENGTH (a short buffer),
// ERROR_INVALID_PARAMETER (a bad list, an option inside it not here, a
// connection name holding '\'; dwOptionError names the option), or the
// registry's error when the store cannot be read or written.
VXAPI BOOL InternetQueryOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer,
                                LPDWORD lpdwBufferLength);
// INTERNET_OPTION_SETTINGS_CHANGED and INTERNET_OPTION_REFRESH take no buffer
// and succeed: every reader reads the store afresh.
VXAPI BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength);

// --- Internet dates ------------------------------------------------------------------------
#define INTERNET_RFC1123_FORMAT 0
// "Sun, 06 Nov 1994 08:49:37 GMT" and its NUL.
#define INTERNET_RFC1123_BUFSIZE 30

// The RFC 1123 text of a time: FALSE with ERROR_INSUFFICIENT_BUFFER below
// INTERNET_RFC1123_BUFSIZE bytes, ERROR_INVALID_PARAMETER for another format
// or a time that is not one.
VXAPI BOOL InternetTimeFromSystemTimeA(const SYSTEMTIME* pst, DWORD dwRFC, LPSTR lpszTime, DWORD cbTime);
// Reads the three HTTP date forms (RFC 1123, RFC 850, asctime), in whole
// seconds; FALSE with ERROR_INVALID_PARAMETER for any other text.
VXAPI BOOL InternetTimeToSystemTimeA(LPCSTR lpszTime, SYSTEMTIME* pst, DWORD dwReserved);

// --- URLs ----------------------------------------------------------------------------------
using INTERNET_PORT = WORD;

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_FTP_PORT 21
#define INTERNET_DEFAULT_GOPHER_PORT 70
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

#define INTERNET_MAX_HOST_NAME_LENGTH 256
#define INTERNET_MAX_USER_NAME_LENGTH 128
#define INTERNET_MAX_PASSWORD_LENGTH 128
#define INTERNET_MAX_PORT_NUMBER_LENGTH 5
#define INTERNET_MAX_PATH_LENGTH 2048
#define INTERNET_MAX_SCHEME_LENGTH 32
#define INTERNET_MAX_URL_LENGTH (INTERNET_MAX_SCHEME_LENGTH + sizeof("://") + INTERNET_MAX_PATH_LENGTH)

enum INTERNET_SCHEME : int32_t {
    INTERNET_SCHEME_PARTIAL = -2,
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_DEFAULT = 0,
    INTERNET_SCHEME_FTP = 1,
    INTERNET_SCHEME_GOPHER = 2,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
    INTERNET_SCHEME_FILE = 5,
    INTERNET_SCHEME_NEWS = 6,
    INTERNET_SCHEME_MAILTO = 7,
    INTERNET_SCHEME_SOCKS = 8,
    INTERNET_SCHEME_JAVASCRIPT = 9,
    INTERNET_SCHEME_VBSCRIPT = 10,
    INTERNET_SCHEME_RES = 11
};

// Each part has a pointer and a length. Pointer and length set: a buffer of
// that many characters, which gets the part and a NUL, and the length the
// part's (ERROR_INSUFFICIENT_BUFFER with the length needed, NUL included,
// when it does not fit). Pointer NULL and length not 0: the pointer is set
// into the cracked text and the length is the part's (a part the URL lacks
// altogether, such as the host of "mailto:", stays NULL with length 0).
// Both 0: not wanted.
struct URL_COMPONENTSA {
    DWORD dwStructSize; // sizeof(URL_COMPONENTSA)
    LPSTR lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    LPSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort; // the scheme's default when the URL has none
    LPSTR lpszUserName;
    DWORD dwUserNameLength;
    LPSTR lpszPassword;
    DWORD dwPasswordLength;
    LPSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPSTR lpszExtraInfo; // the query and the fragment, with their "?" or "#"
    DWORD dwExtraInfoLength;
};
using LPURL_COMPONENTSA = URL_COMPONENTSA*;

// Flags of cracking, combining and canonicalising.
#define ICU_ESCAPE 0x80000000
#define ICU_USERNAME 0x40000000
#define ICU_NO_ENCODE 0x20000000
#define ICU_DECODE 0x10000000
#define ICU_NO_META 0x08000000
#define ICU_ENCODE_SPACES_ONLY 0x04000000
#define ICU_BROWSER_MODE 0x02000000
#define ICU_ENCODE_PERCENT 0x00001000

#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L

// Splits a URL (dwUrlLength 0: up to its NUL) into its parts; ICU_DECODE or
// ICU_ESCAPE decode %XX escapes into the buffers (not with pointers into the
// text: ERROR_INVALID_PARAMETER). FALSE with ERROR_INTERNET_UNRECOGNIZED_SCHEME
// without a scheme, ERROR_INTERNET_INVALID_URL for a port that is not one.
VXAPI BOOL InternetCrackUrlA(LPCSTR lpszUrl, DWORD dwUrlLength, DWORD dwFlags,
                             LPURL_COMPONENTSA lpUrlComponents);
// Resolves lpszRelativeUrl against lpszBaseUrl (dot segments removed) and
// canonicalises the result. The buffer rule of both: *lpdwBufferLength is the
// buffer's size in characters; on success the length written without the NUL;
// ERROR_INSUFFICIENT_BUFFER with the size needed, NUL included.
VXAPI BOOL InternetCombineUrlA(LPCSTR lpszBaseUrl, LPCSTR lpszRelativeUrl, LPSTR lpszBuffer,
                               LPDWORD lpdwBufferLength, DWORD dwFlags);
// Encoding: by default unsafe characters (controls, space, non-ASCII bytes and
// "<>\"{}|\\^`") become %XX escapes; ICU_ENCODE_SPACES_ONLY only spaces;
// ICU_NO_ENCODE none; ICU_BROWSER_MODE leaves what follows "?" or "#" alone;
// ICU_DECODE turns escapes back into bytes. FALSE with
// ERROR_INTERNET_INVALID_URL for a text that is not an absolute URL.
VXAPI BOOL InternetCanonicalizeUrlA(LPCSTR lpszUrl, LPSTR lpszBuffer, LPDWORD lpdwBufferLength,
                                    DWORD dwFlags);

// --- Connection state ------------------------------------------------------------------------
#define INTERNET_CONNECTION_MODEM 0x01
#define INTERNET_CONNECTION_LAN 0x02
#define INTERNET_CONNECTION_PROXY 0x04
#define INTERNET_CONNECTION_CONFIGURED 0x40
#define INTERNET_CONNECTION_OFFLINE 0x20

#define INTERNET_AUTODIAL_FORCE_ONLINE 1
#define INTERNET_AUTODIAL_FORCE_UNATTENDED 2
#define INTERNET_AUTODIAL_FAILIF_SECURITY_CHECK 4

// Always on line through the LAN: this machine has no dial-up connections to
// start. Both succeed.
VXAPI BOOL InternetGetConnectedState(LPDWORD lpdwFlags, DWORD dwReserved);
VXAPI BOOL InternetAutodial(DWORD dwFlags, HWND hwndParent);

// --- URL cache -------------------------------------------------------------------------------
// The user's cache, shared by the user's processes (see platform/wininet/README.md).

#define NORMAL_CACHE_ENTRY 0x00000001
#define STICKY_CACHE_ENTRY 0x00000004
#define EDITED_CACHE_ENTRY 0x00000008
#define TRACK_OFFLINE_CACHE_ENTRY 0x00000010
#define TRACK_ONLINE_CACHE_ENTRY 0x00000020
#define SPARSE_CACHE_ENTRY 0x00010000
#define COOKIE_CACHE_ENTRY 0x00100000
#define URLHISTORY_CACHE_ENTRY 0x00200000

// The texts follow the structure in the caller's buffer.
struct INTERNET_CACHE_ENTRY_INFOA {
    DWORD dwStructSize;
    LPSTR lpszSourceUrlName;
    LPSTR lpszLocalFileName;
    DWORD CacheEntryType;
    DWORD dwUseCount;
    DWORD dwHitRate;
    DWORD dwSizeLow;
    DWORD dwSizeHigh;
    FILETIME LastModifiedTime;
    FILETIME ExpireTime;
    FILETIME LastAccessTime;
    FILETIME LastSyncTime;
    LPSTR lpHeaderInfo;
    DWORD dwHeaderInfoSize;
    LPSTR lpszFileExtension;
    union {
        DWORD dwReserved;
        DWORD dwExemptDelta;
    };
};
using LPINTERNET_CACHE_ENTRY_INFOA = INTERNET_CACHE_ENTRY_INFOA*;
using INTERNET_CACHE_ENTRY_INFO = INTERNET_CACHE_ENTRY_INFOA;
using LPINTERNET_CACHE_ENTRY_INFO = INTERNET_CACHE_ENTRY_INFOA*;

// The entry of a URL (its fragment ignored). *lpcbCacheEntryInfo is the
// buffer's size in bytes: too small (or no buffer), FALSE with
// ERROR_INSUFFICIENT_BUFFER and the size needed; no entry (or its file is
// gone), ERROR_FILE_NOT_FOUND. A lookup counts as a use of the entry.
VXAPI BOOL GetUrlCacheEntryInfoA(LPCSTR lpszUrlName, LPINTERNET_CACHE_ENTRY_INFOA lpCacheEntryInfo,
                                 LPDWORD lpcbCacheEntryInfo);
// Reserves a new, empty file of the cache for the URL, with the extension
// (NULL: none) and a unique name, and writes its full path into lpszFileName
// (MAX_PATH characters). Nothing is visible to lookups until the commit.
VXAPI BOOL CreateUrlCacheEntryA(LPCSTR lpszUrlName, DWORD dwExpectedFileSize, LPCSTR lpszFileExtension,
                                LPSTR lpszFileName, DWORD dwReserved);
// Makes the file (a regular file directly in the cache directory, written by
// the caller, which may be one already committed and rewritten) the URL's
// entry, replacing an older entry and removing its file. cchHeaderInfo 0
// with header text: up to its NUL. FALSE with ERROR_INVALID_PARAMETER for a
// file elsewhere, ERROR_FILE_NOT_FOUND for a missing one.
VXAPI BOOL CommitUrlCacheEntryA(LPCSTR lpszUrlName, LPCSTR lpszLocalFileName, FILETIME ExpireTime,
                                FILETIME LastModifiedTime, DWORD CacheEntryType, LPBYTE lpHeaderInfo,
                                DWORD cchHeaderInfo, LPCSTR lpszFileExtension, LPCSTR lpszOriginalUrl);
// Removes the entry and its file; ERROR_FILE_NOT_FOUND without one.
VXAPI BOOL DeleteUrlCacheEntryA(LPCSTR lpszUrlName);
#define DeleteUrlCacheEntry DeleteUrlCacheEntryA

// --- Cookies ------------------------------------------------------------------------------------
// The user's cookie store (see platform/wininet/README.md): persistent cookies
// are shared by the user's processes, session cookies stay in this process.

// lpszCookieName NULL: lpszCookieData is a whole Set-Cookie value
// ("n=v; expires=...; path=/"); otherwise the cookie is
// lpszCookieName=lpszCookieData. An expiry in the past deletes the cookie.
// FALSE with ERROR_INVALID_PARAMETER for a URL without a host or a text that
// is not a cookie, ERROR_ACCESS_DENIED for a domain the URL may not set.
VXAPI BOOL InternetSetCookieA(LPCSTR lpszUrl, LPCSTR lpszCookieName, LPCSTR lpszCookieData);
// The cookies for the URL as a "Cookie" header's text ("n=v; n2=v2"), by
// the buffer rule of *lpdwSize in bytes, NUL included (no buffer: TRUE with
// the size needed); FALSE with ERROR_NO_MORE_ITEMS and *lpdwSize 0 when none
// belongs to the URL. lpszCookieName is not used.
VXAPI BOOL InternetGetCookieA(LPCSTR lpszUrl, LPCSTR lpszCookieName, LPSTR lpszCookieData, LPDWORD lpdwSize);

// Our own extension, for a caller that holds back cookies of its own before
// they reach the store: a Set-Cookie value as the store reads it (RFC 6265:
// attributes without regard to case, Max-Age before Expires) and places it
// for a response from a URL.
enum VXCOOKIE_LIFETIME {
    VXCOOKIE_SESSION = 0,    // no expiry: gone with the session
    VXCOOKIE_PERSISTENT = 1, // an expiry in the future
    VXCOOKIE_EXPIRED = 2,    // an expiry now or past: it deletes its namesake
};
struct VXCOOKIE {
    std::string sName;
    std::string sValue;
    std::string sDomain; // lower case; the host itself for a host-only cookie
    std::string sPath;
    BOOL bHostOnly = FALSE;
    BOOL bSecure = FALSE;
    VXCOOKIE_LIFETIME nLifetime = VXCOOKIE_SESSION;
};
// FALSE with ERROR_INVALID_PARAMETER for a URL without a host or a value that
// is not a cookie, ERROR_ACCESS_DENIED for a Domain the URL may not set (one
// its host does not domain-match, or a public suffix other than the host).
VXAPI BOOL VxReadSetCookieA(LPCSTR lpszUrl, LPCSTR lpszCookieData, VXCOOKIE* pCookie);
// Whether the cookie goes with a request to the URL (its domain, path and
// security), as the store decides for its own.
VXAPI BOOL VxCookieBelongsToUrlA(const VXCOOKIE* pCookie, LPCSTR lpszUrl);

// --- HTTP response information ------------------------------------------------------------------
// What IWinInetHttpInfo::QueryInfo asks for (urlmon.h): a header by number in
// the low 16 bits, with how to give it in the high bits.
#define HTTP_QUERY_MIME_VERSION 0
#define HTTP_QUERY_CONTENT_TYPE 1
#define HTTP_QUERY_CONTENT_TRANSFER_ENCODING 2
#define HTTP_QUERY_CONTENT_ID 3
#define HTTP_QUERY_CONTENT_DESCRIPTION 4
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_CONTENT_LANGUAGE 6
#define HTTP_QUERY_ALLOW 7
#define HTTP_QUERY_PUBLIC 8
#define HTTP_QUERY_DATE 9
#define HTTP_QUERY_EXPIRES 10
#define HTTP_QUERY_LAST_MODIFIED 11
#define HTTP_QUERY_VERSION 18
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_STATUS_TEXT 20
#define HTTP_QUERY_RAW_HEADERS 21
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_CONTENT_ENCODING 29
#define HTTP_QUERY_LOCATION 33
#define HTTP_QUERY_ACCEPT_RANGES 42
#define HTTP_QUERY_SET_COOKIE 43
#define HTTP_QUERY_CONTENT_DISPOSITION 47
#define HTTP_QUERY_CUSTOM 65535

#define HTTP_QUERY_HEADER_MASK 0x0000FFFF
#define HTTP_QUERY_MODIFIER_FLAGS_MASK 0xF0000000
// The value as a 32-bit number.
#define HTTP_QUERY_FLAG_NUMBER 0x20000000
// A date as a SYSTEMTIME.
#define HTTP_QUERY_FLAG_SYSTEMTIME 0x40000000
#define HTTP_QUERY_FLAG_REQUEST_HEADERS 0x80000000

#define ERROR_HTTP_HEADER_NOT_FOUND 12150L
