#pragma once

// WinInet: the global internet options, as far as the reconfiguration of the
// browser's proxy reads and sets them: the per-connection options (the
// proxy flags and the proxy server of the LAN and of each dial-up entry) and
// the "settings changed" notice. See platform/wininet/README.md for where
// their values live.

#include <platform/types.h>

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
