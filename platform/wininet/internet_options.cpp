// InternetQueryOptionA and InternetSetOptionA over the connection store.
#include "wininet/connection_store.h"

#include <platform/errors.h>
#include <platform/kernel.h>
#include <platform/wininet.h>

#include <cstring>

using platform::ConnectionOptions;

namespace {

// Returns FALSE so that a caller can set the error and leave in one statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// SetPerConnection relies on this pair: it takes whatever is not the flags for the proxy server. A
// new option needs a branch there and in QueryPerConnection too.
bool KnownPerConnectionOption(DWORD option) {
    return option == INTERNET_PER_CONN_FLAGS || option == INTERNET_PER_CONN_PROXY_SERVER;
}

// Checks the whole list before anything is done with it: NO_ERROR or the
// error to fail with (dwOptionError then names the option).
DWORD CheckList(LPVOID buffer, DWORD length) {
    // The length must be checked before the cast, since the fields read next lie inside that many
    // bytes.
    if (!buffer || length < sizeof(INTERNET_PER_CONN_OPTION_LISTA))
        return ERROR_INTERNET_BAD_OPTION_LENGTH;
    auto* list = static_cast<LPINTERNET_PER_CONN_OPTION_LISTA>(buffer);
    if (list->dwSize != sizeof(INTERNET_PER_CONN_OPTION_LISTA) || list->dwOptionCount == 0 || !list->pOptions)
        return ERROR_INVALID_PARAMETER;
    // A null connection name passes; an empty one or one with a backslash does not.
    if (list->pszConnection && (!*list->pszConnection || std::strchr(list->pszConnection, '\\')))
        return ERROR_INVALID_PARAMETER;
    for (DWORD i = 0; i < list->dwOptionCount; ++i) {
        if (!KnownPerConnectionOption(list->pOptions[i].dwOption)) {
            // The index counts from 0: flags followed by an unknown option give 1.
            list->dwOptionError = i;
            return ERROR_INVALID_PARAMETER;
        }
    }
    return NO_ERROR;
}

// A copy in global memory, which the caller frees with GlobalFree.
LPSTR GlobalCopy(const std::string& text) {
    // With GMEM_FIXED the handle is itself the address, so the block is used without GlobalLock.
    // The extra byte holds the final NUL.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, text.size() + 1);
    if (!block)
        return nullptr;
    std::memcpy(block, text.c_str(), text.size() + 1);
    return static_cast<LPSTR>(static_cast<void*>(block));
}

// Answers every option from a single read of the store, writing into the caller's own list. Each
// proxy text handed out is a separate block that the caller must free.
BOOL QueryPerConnection(LPINTERNET_PER_CONN_OPTION_LISTA list) {
    ConnectionOptions options;
    if (const LONG result = platform::ReadConnectionOptions(list->pszConnection, options))
        return Fail(static_cast<DWORD>(result));
    for (DWORD i = 0; i < list->dwOptionCount; ++i) {
        INTERNET_PER_CONN_OPTIONA& option = list->pOptions[i];
        if (option.dwOption == INTERNET_PER_CONN_FLAGS) {
            option.Value.dwValue = options.flags;
            continue;
        }
        // Null stands for no proxy server, which is not an error.
        option.Value.pszValue = nullptr;
        if (options.proxyServer && !(option.Value.pszValue = GlobalCopy(*options.proxyServer))) {
            // Frees the copies made for earlier options, so the caller owns nothing after a
            // failure. Flag entries must be passed over, as their value is a number and not a
            // pointer.
            for (DWORD j = 0; j < i; ++j)
                if (list->pOptions[j].dwOption == INTERNET_PER_CONN_PROXY_SERVER)
                    GlobalFree(reinterpret_cast<HGLOBAL>(list->pOptions[j].Value.pszValue));
            list->dwOptionError = i;
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    return TRUE;
}

// Writes the options in list order and stops at the first error; those before it have already been
// written.
BOOL SetPerConnection(const INTERNET_PER_CONN_OPTION_LISTA& list) {
    for (DWORD i = 0; i < list.dwOptionCount; ++i) {
        const INTERNET_PER_CONN_OPTIONA& option = list.pOptions[i];
        const LONG result =
            option.dwOption == INTERNET_PER_CONN_FLAGS
                ? platform::WriteConnectionFlags(list.pszConnection, option.Value.dwValue)
                : platform::WriteConnectionProxyServer(list.pszConnection, option.Value.pszValue);
        if (result != ERROR_SUCCESS)
            return Fail(static_cast<DWORD>(result));
    }
    return TRUE;
}

} // namespace

BOOL InternetQueryOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, LPDWORD lpdwBufferLength) {
    // Only the null handle is served, because the options belong to a connection name and not to
    // an open handle.
    if (hInternet)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (dwOption != INTERNET_OPTION_PER_CONNECTION_OPTION)
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    if (!lpdwBufferLength)
        return Fail(ERROR_INVALID_PARAMETER);
    // The length is only read and is not updated on return; the answers go into the list itself.
    if (const DWORD error = CheckList(lpBuffer, *lpdwBufferLength))
        return Fail(error);
    return QueryPerConnection(static_cast<LPINTERNET_PER_CONN_OPTION_LISTA>(lpBuffer));
}

BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength) {
    if (hInternet)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    switch (dwOption) {
    // Both notices succeed without work, and the buffer is not looked at. No settings are held in
    // memory here that would need a reload.
    case INTERNET_OPTION_SETTINGS_CHANGED:
    case INTERNET_OPTION_REFRESH:
        return TRUE;
    case INTERNET_OPTION_PER_CONNECTION_OPTION:
        if (const DWORD error = CheckList(lpBuffer, dwBufferLength))
            return Fail(error);
        return SetPerConnection(*static_cast<LPINTERNET_PER_CONN_OPTION_LISTA>(lpBuffer));
    default:
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
}
