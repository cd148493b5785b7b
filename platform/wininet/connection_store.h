#pragma once

// Where the per-connection options live, in the user's hive:
//   the LAN: the browser's own values, HKCU
//     Software\Microsoft\Windows\CurrentVersion\Internet Settings
//     "ProxyServer" (REG_SZ) and "ProxyEnable" (REG_DWORD 1 or 0: the proxy
//     flag), and the other flags in Software\VxPlatform\Internet\LAN "Flags";
//   a dial-up entry: Software\VxPlatform\Internet\DialUp\<entry> "Flags"
//     (REG_DWORD) and "ProxyServer" (REG_SZ).
// So a program that reads or writes the LAN's values in the registry and one
// that uses the options see the same settings.

#include <platform/types.h>

#include <optional>
#include <string>

namespace platform {

struct ConnectionOptions {
    DWORD flags = 0x1; // PROXY_TYPE_DIRECT until set
    std::optional<std::string> proxyServer;
};

// connection: a dial-up entry's name, or nullptr for the LAN. Each returns a
// Win32 error code; a name holding '\' is ERROR_INVALID_PARAMETER.
LONG ReadConnectionOptions(const char* connection, ConnectionOptions& options);
LONG WriteConnectionFlags(const char* connection, DWORD flags);
// nullptr takes the proxy server out.
LONG WriteConnectionProxyServer(const char* connection, const char* proxyServer);

} // namespace platform
