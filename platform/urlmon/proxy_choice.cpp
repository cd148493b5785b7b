/*
 * Picks the proxy for a scheme from the LAN settings: ProxyFor reads them and ProxyEntry searches
 * their server text.
 */
#include "urlmon/proxy_choice.h"

#include "wininet/ascii_text.h"
#include "wininet/connection_store.h"

#include <platform/errors.h>
#include <platform/wininet.h>

namespace platform {

std::optional<std::string> ProxyEntry(std::string_view serverText, std::string_view scheme) {
    std::optional<std::string> anyScheme;
    while (!serverText.empty()) {
        const size_t end = std::min(serverText.find_first_of("; "), serverText.size());
        const std::string_view entry = TrimBlanks(serverText.substr(0, end));
        serverText.remove_prefix(std::min(end + 1, serverText.size()));
        if (entry.empty())
            continue;
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            // The first entry without a scheme is only a fallback, so the loop goes on: in
            // "a:80;http=b:81", http gets b:81 and ftp a:80. An empty "http=" is passed over.
            if (!anyScheme)
                anyScheme = std::string(entry);
        } else if (EqualNoCase(entry.substr(0, equals), scheme) && equals + 1 < entry.size()) {
            return std::string(entry.substr(equals + 1));
        }
    }
    return anyScheme;
}

std::optional<std::string> ProxyFor(std::string_view scheme) {
    ConnectionOptions lan;
    // Unreadable options, a cleared proxy flag and a missing text all mean a direct connection.
    if (ReadConnectionOptions(nullptr, lan) != ERROR_SUCCESS || !(lan.flags & PROXY_TYPE_PROXY) ||
        !lan.proxyServer)
        return std::nullopt;
    return ProxyEntry(*lan.proxyServer, scheme);
}

} // namespace platform
