#pragma once

// The proxy the system protocols use: the LAN's per-connection options (the
// proxy flag and the proxy server text, platform/wininet), as the browser's
// own protocols follow them. The text is "host:port" for every scheme, or
// "http=host:port;https=host:port;ftp=host:port" (entries without a scheme
// apply to the schemes not named).

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "host:port" for the scheme, or nothing for a direct connection.
std::optional<std::string> ProxyFor(std::string_view scheme);

// The entry of a proxy server text for the scheme.
std::optional<std::string> ProxyEntry(std::string_view serverText, std::string_view scheme);

} // namespace platform
