/*
 * Reads the allow-list's text into address networks and host names, and answers whether a URL or a
 * connection matches one. Parse splits the text and AddEntry sorts each entry into m_networks or
 * m_names, throwing ConfigError for what it cannot read. The queries keep the two apart: a URL
 * with a literal address is tested against the networks alone, one with a name against the names
 * alone. The lists are filled only while parsing, and an empty list allows nothing.
 */
#include "tools/vxaccel/OriginAllowList.h"

#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/HttpError.h"
#include "tools/vxaccel/OriginUrl.h"

#include <algorithm>

namespace vxaccel {

namespace {

ConfigError BadEntry(std::string_view entry, const std::string& why) {
    return ConfigError(why + " in " + text::Quote(entry));
}

// Whether the first `prefix` bits of the two addresses (of one family) agree.
template <typename Bytes> bool SamePrefix(const Bytes& a, const Bytes& b, unsigned prefix) {
    for (std::size_t i = 0; i < a.size() && prefix > 0; ++i) {
        const unsigned bits = std::min(prefix, 8u);
        const unsigned mask = (0xFFu << (8 - bits)) & 0xFFu;
        if ((a[i] & mask) != (b[i] & mask)) {
            return false;
        }
        prefix -= bits;
    }
    return true;
}

bool InNetwork(const asio::ip::address& address, const asio::ip::address& network, unsigned prefix) {
    if (address.is_v4() && network.is_v4()) {
        return SamePrefix(address.to_v4().to_bytes(), network.to_v4().to_bytes(), prefix);
    }
    if (address.is_v6() && network.is_v6()) {
        return SamePrefix(address.to_v6().to_bytes(), network.to_v6().to_bytes(), prefix);
    }
    return false;
}

// An entry without a port stands for all ports.
bool PortMatches(const std::optional<std::uint16_t>& wanted, std::uint16_t port) {
    return !wanted || *wanted == port;
}

} // namespace

OriginAllowList OriginAllowList::Parse(std::string_view entries) {
    OriginAllowList list;
    list.m_text = text::Trim(entries);
    while (!entries.empty()) {
        const std::size_t end = entries.find_first_of(" \t,");
        const std::string_view entry = entries.substr(0, end);
        // Separators in a row, as in "a, b", leave empty pieces between them, which are skipped.
        if (!entry.empty()) {
            list.AddEntry(entry);
        }
        entries = end == std::string_view::npos ? std::string_view() : entries.substr(end + 1);
    }
    return list;
}

OriginAllowList OriginAllowList::Loopback() {
    return Parse("127.0.0.0/8 ::1 localhost");
}

void OriginAllowList::AddEntry(std::string_view entry) {
    std::string_view host = entry;
    std::optional<std::string_view> port;
    if (entry.starts_with('[')) {
        const std::size_t close = entry.find(']');
        const std::string_view rest = close == std::string_view::npos ? "" : entry.substr(close + 1);
        // After the closing bracket only a port may follow: "[::1]:80" passes, "[::1]80" does not.
        if (close == std::string_view::npos || (!rest.empty() && !rest.starts_with(':'))) {
            throw BadEntry(entry, "a bad bracket");
        }
        host = entry.substr(1, close - 1);
        if (!rest.empty()) {
            port = rest.substr(1);
        }
    } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
        // More colons without brackets: an IPv6 address or network, without a port.
        host = entry.substr(0, entry.find(':'));
        port = entry.substr(entry.find(':') + 1);
    }
    std::optional<std::uint16_t> portNumber;
    if (port) {
        try {
            portNumber = static_cast<std::uint16_t>(text::ParseUnsigned(*port, 65535));
        } catch (const ConfigError&) {
            throw BadEntry(entry, "a bad port");
        }
        if (*portNumber == 0) {
            throw BadEntry(entry, "port 0");
        }
    }

    const std::size_t slash = host.find('/');
    std::error_code error;
    // The part before any slash is tried as an address first; only when that fails is the entry
    // taken for a name.
    const auto address = asio::ip::make_address(std::string(host.substr(0, slash)), error);
    if (!error) {
        // InNetwork compares within one family, so an entry kept in this IPv6 form could never
        // match an IPv4 address.
        if (address.is_v6() && address.to_v6().is_v4_mapped()) {
            throw BadEntry(entry, "an IPv4-mapped address (write the IPv4 form)");
        }
        const unsigned bits = address.is_v4() ? 32 : 128;
        // A bare address becomes a network of full length, which only that address matches.
        unsigned prefix = bits;
        if (slash != std::string_view::npos) {
            try {
                prefix = static_cast<unsigned>(text::ParseUnsigned(host.substr(slash + 1), bits));
            } catch (const ConfigError&) {
                throw BadEntry(entry, "a bad prefix length");
            }
        }
        m_networks.push_back({address, prefix, portNumber});
        return;
    }
    // A name goes through the reader of a request's host, so both agree on what it is.
    std::optional<OriginUrl> url;
    try {
        // A failure leaves url empty, so the test below reports it as a ConfigError like other bad
        // entries.
        url = ParseAuthority(host);
    } catch (const HttpError&) {
    }
    if (!url || url->address || slash != std::string_view::npos) {
        throw BadEntry(entry, "neither an address, a network nor a host name");
    }
    // Stores the host as ParseAuthority gives it, not as written, because AllowsName compares
    // exactly.
    m_names.push_back({url->host, portNumber});
}

bool OriginAllowList::Allows(const OriginUrl& url) const {
    return url.address ? AllowsAddress(*url.address, url.port) : AllowsName(url.host, url.port);
}

bool OriginAllowList::AllowsConnection(const OriginUrl& url, const asio::ip::address& address,
                                       std::uint16_t port) const {
    // The port must be the URL's own, even where an entry without a port would allow others. For a
    // name the address itself is not examined; the name entry decides.
    if (port != url.port) {
        return false;
    }
    // An address in the URL is where the connection goes, and nowhere else.
    return url.address ? Unmapped(address) == *url.address && AllowsAddress(*url.address, port)
                       : AllowsName(url.host, port);
}

bool OriginAllowList::AllowsAddress(const asio::ip::address& address, std::uint16_t port) const {
    return std::any_of(m_networks.begin(), m_networks.end(), [&](const Network& network) {
        return PortMatches(network.port, port) && InNetwork(address, network.address, network.prefix);
    });
}

bool OriginAllowList::AllowsName(std::string_view name, std::uint16_t port) const {
    return std::any_of(m_names.begin(), m_names.end(), [&](const Name& entry) {
        return PortMatches(entry.port, port) && entry.name == name;
    });
}

} // namespace vxaccel
