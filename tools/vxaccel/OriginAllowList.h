#pragma once

#include <asio/ip/address.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxaccel {

struct OriginUrl;

// The origins the server may fetch from. A browser sends background requests to outside hosts
// through any proxy it is given, and those must never leave this machine: a request for anything
// else is refused before any name is looked up or any connection is made.
//
// Entries: an IP address or network ("127.0.0.1", "127.0.0.0/8", "::1", "fd00::/8"), or a host name
// ("localhost"), each optionally with a port ("127.0.0.1:8080", "[::1]:8080", "[fd00::/8]:80",
// "localhost:8080"). An address entry matches URLs whose host is an address in it; a name entry
// matches that exact name (letter case ignored) and nothing else, so "127.1" or "localhost." is
// refused unless listed as such.
class OriginAllowList {
public:
    // Entries separated by blanks or commas; throws ConfigError for a bad entry.
    static OriginAllowList Parse(std::string_view entries);
    // Loopback only: 127.0.0.0/8, ::1 and localhost.
    static OriginAllowList Loopback();

    bool Allows(const OriginUrl& url) const;
    // Whether a connection may be opened to the address for a request to `url` (already allowed): to
    // an address entry, or to whatever an allowed name leads to.
    bool AllowsConnection(const OriginUrl& url, const asio::ip::address& address, std::uint16_t port) const;

    // The entries as they were given, for messages.
    const std::string& Text() const { return m_text; }

private:
    struct Network {
        asio::ip::address address;
        unsigned prefix;
        std::optional<std::uint16_t> port;
    };
    struct Name {
        std::string name;
        std::optional<std::uint16_t> port;
    };

    void AddEntry(std::string_view entry);
    bool AllowsAddress(const asio::ip::address& address, std::uint16_t port) const;
    bool AllowsName(std::string_view name, std::uint16_t port) const;

    std::vector<Network> m_networks;
    std::vector<Name> m_names;
    std::string m_text;
};

} // namespace vxaccel
