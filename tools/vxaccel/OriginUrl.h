#pragma once

#include <asio/ip/address.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxaccel {

struct RequestHead;

// Where a request goes: an http origin and the path on it. Only what the server can fetch is
// accepted: no user information, a host that is an IP address or a plain name, a port.
struct OriginUrl {
    std::string host;                         // a lowercase name, or the address's text
    std::optional<asio::ip::address> address; // when the host is an IP address (IPv4-mapped as IPv4)
    std::uint16_t port = 80;
    std::string target; // path and query, from '/'

    // host[:port], with an IPv6 address in brackets; the port only when it is not 80.
    std::string Authority() const;
    // The whole URL, rebuilt from the parts (so nothing the parts do not say reaches the fetcher).
    std::string Text() const;
    // The target without its query.
    std::string_view Path() const;
};

// IPv4-mapped IPv6 addresses reach the same hosts as their IPv4 form, and are checked as such.
asio::ip::address Unmapped(const asio::ip::address& address);

// The origin of a request: its absolute-form target ("http://host:port/path"), or an origin-form
// target ("/path") with its Host field. A fragment ("#...") is not part of what is fetched. Throws HttpError:
// 501 for a scheme other than http, 400 for a target or host that cannot be fetched.
OriginUrl ResolveOrigin(const RequestHead& head);

// An authority ("host", "host:port", "[v6]:port"); throws HttpError 400.
OriginUrl ParseAuthority(std::string_view authority);

} // namespace vxaccel
