/*
 * Reads and writes the proxy options of a connection as registry values of the current user. Two
 * helpers turn a connection name into key paths: the LAN, given as null, splits its state over two
 * keys, while a dial-up entry keeps everything in one. The LAN's proxy bit is therefore stored
 * apart from its other flags; reading merges it in and writing strips it out. Nothing is kept
 * between calls, and each value access opens and closes its own key.
 */
#include "wininet/connection_store.h"

#include <platform/registry.h>
#include <platform/wininet.h>

#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr const char* kInternetSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char* kLanKey = "Software\\VxPlatform\\Internet\\LAN";
constexpr const char* kDialUpKey = "Software\\VxPlatform\\Internet\\DialUp\\";

// Owns at most one registry handle and closes it on destruction; copying is off because two owners
// would close the same handle twice. Open and Create overwrite the handle without closing an
// earlier one, so an object takes one such call.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (m_key)
            RegCloseKey(m_key);
    }
    LONG Open(const std::string& path) {
        const LONG result = RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &m_key);
        // The handle is null after a failure, so the destructor has nothing to close.
        if (result != ERROR_SUCCESS)
            m_key = nullptr;
        return result;
    }
    LONG Create(const std::string& path) {
        const LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                            nullptr, &m_key, nullptr);
        if (result != ERROR_SUCCESS)
            m_key = nullptr;
        return result;
    }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Null is the LAN and valid. An empty name would name no entry below the dial-up key, and a
// backslash would reach into a nested key.
bool ValidName(const char* connection) {
    return !connection || (*connection && !std::strchr(connection, '\\'));
}

// The key that holds the connection's flags (the LAN's other flags).
std::string FlagsKey(const char* connection) {
    return connection ? kDialUpKey + std::string(connection) : kLanKey;
}

std::string ProxyKey(const char* connection) {
    return connection ? kDialUpKey + std::string(connection) : kInternetSettingsKey;
}

// A missing key or value, another type and a wrong size all read as absent, which leaves the
// default to the caller.
std::optional<DWORD> ReadDword(const std::string& path, const char* name) {
    Key key;
    DWORD value = 0, type = 0, size = sizeof value;
    if (key.Open(path) != ERROR_SUCCESS ||
        RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

// A text value up to its first NUL; REG_SZ or REG_EXPAND_SZ only.
std::optional<std::string> ReadText(const std::string& path, const char* name) {
    Key key;
    DWORD type = 0, size = 0;
    if (key.Open(path) != ERROR_SUCCESS ||
        RegQueryValueExA(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // The extra zeroed byte ends the text even when the value was stored without a NUL; the second
    // query is given the original size and cannot overwrite it.
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::string(data.data());
}

LONG WriteDword(const std::string& path, const char* name, DWORD value) {
    Key key;
    const LONG result = key.Create(path);
    return result != ERROR_SUCCESS ? result
                                   : RegSetValueExA(key.Get(), name, 0, REG_DWORD,
                                                    reinterpret_cast<const BYTE*>(&value), sizeof value);
}

} // namespace

LONG ReadConnectionOptions(const char* connection, ConnectionOptions& options) {
    if (!ValidName(connection))
        return ERROR_INVALID_PARAMETER;
    options = {};
    if (const auto flags = ReadDword(FlagsKey(connection), "Flags"))
        options.flags = *flags;
    // For the LAN, ProxyEnable alone decides the proxy bit, and its absence counts as 0. Stored
    // flags 0x1 with ProxyEnable 1 read as 0x3.
    if (!connection) {
        const auto enabled = ReadDword(kInternetSettingsKey, "ProxyEnable");
        options.flags =
            (options.flags & ~DWORD(PROXY_TYPE_PROXY)) | (enabled.value_or(0) ? PROXY_TYPE_PROXY : 0);
    }
    options.proxyServer = ReadText(ProxyKey(connection), "ProxyServer");
    return ERROR_SUCCESS;
}

LONG WriteConnectionFlags(const char* connection, DWORD flags) {
    if (!ValidName(connection))
        return ERROR_INVALID_PARAMETER;
    // Flags 0x3 become ProxyEnable 1 and stored flags 0x1. An error here returns before the other
    // flags are touched.
    if (!connection) {
        const LONG result =
            WriteDword(kInternetSettingsKey, "ProxyEnable", (flags & PROXY_TYPE_PROXY) ? 1 : 0);
        if (result != ERROR_SUCCESS)
            return result;
        flags &= ~DWORD(PROXY_TYPE_PROXY);
    }
    return WriteDword(FlagsKey(connection), "Flags", flags);
}

LONG WriteConnectionProxyServer(const char* connection, const char* proxyServer) {
    if (!ValidName(connection))
        return ERROR_INVALID_PARAMETER;
    Key key;
    if (const LONG result = key.Create(ProxyKey(connection)); result != ERROR_SUCCESS)
        return result;
    if (!proxyServer) {
        const LONG result = RegDeleteValueA(key.Get(), "ProxyServer");
        // Removing a value that is already gone succeeds, so clearing can be repeated.
        return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
    }
    // REG_SZ data includes its terminating NUL, hence the added byte.
    return RegSetValueExA(key.Get(), "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(proxyServer),
                          static_cast<DWORD>(std::strlen(proxyServer) + 1));
}

} // namespace platform
