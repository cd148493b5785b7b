/*
 * Turns a request's target, or its path and Host field, into the parts of an http URL, and puts
 * such parts back together as text. ResolveOrigin cuts the target into authority and path, and
 * ParseAuthority checks the authority and splits it into host and port. Anything unacceptable
 * leaves as an HttpError, so a caller that gets an OriginUrl has one whose host and port passed
 * these checks.
 */
#include "tools/vxaccel/OriginUrl.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/HeaderFields.h"
#include "tools/vxaccel/HttpError.h"
#include "tools/vxaccel/RequestHead.h"

#include <algorithm>
#include <charconv>

namespace vxaccel {

namespace {

constexpr std::string_view kScheme = "http://";

HttpError BadAuthority(std::string_view authority, const std::string& why) {
    return HttpError(400, why + " in " + text::Quote(authority));
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The number must fill the whole text, so "80x" is refused although it begins with a number. A
// sign is refused too, as are 0, 70000 and a number too long for the type.
std::uint16_t ParsePort(std::string_view authority, std::string_view digits) {
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) {
        throw BadAuthority(authority, "bad port");
    }
    return static_cast<std::uint16_t>(port);
}

} // namespace

asio::ip::address Unmapped(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address;
}

std::string OriginUrl::Authority() const {
    const bool v6 = address && address->is_v6();
    std::string out = v6 ? "[" + host + "]" : host;
    if (port != 80) {
        out += ":" + std::to_string(port);
    }
    return out;
}

std::string OriginUrl::Text() const {
    return std::string(kScheme) + Authority() + target;
}

// The view points into target, so it holds only while this object lives and its target is
// unchanged.
std::string_view OriginUrl::Path() const {
    return std::string_view(target).substr(0, target.find('?'));
}

OriginUrl ParseAuthority(std::string_view authority) {
    if (authority.empty()) {
        throw HttpError(400, "no host");
    }
    if (authority.find('@') != std::string_view::npos) {
        throw BadAuthority(authority, "user information");
    }
    if (authority.find('%') != std::string_view::npos) {
        throw BadAuthority(authority, "an escape or a zone");
    }
    OriginUrl url;
    std::string_view host = authority;
    std::string_view port; // empty, as when the colon is missing, means the default
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            throw BadAuthority(authority, "an unclosed bracket");
        }
        host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            throw BadAuthority(authority, "bytes after the bracket");
        }
        port = rest.empty() ? rest : rest.substr(1);
        std::error_code error;
        const auto v6 = asio::ip::make_address_v6(std::string(host), error);
        if (error || v6.scope_id() != 0) {
            throw BadAuthority(authority, "a bad IPv6 address");
        }
        url.address = Unmapped(v6);
    } else {
        // The first colon splits the text, so an IPv6 address without brackets fails: "::1" gives
        // an empty host and the port ":1", which ParsePort refuses.
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        std::error_code error;
        const auto v4 = asio::ip::make_address_v4(std::string(host), error);
        if (!error) {
            url.address = v4;
        }
    }
    if (!port.empty()) {
        url.port = ParsePort(authority, port);
    }
    if (url.address) {
        // The text is written anew from the parsed address, so different spellings of one address
        // give the same host: "[0:0:0:0:0:0:0:1]" becomes "::1". Authority puts the brackets back.
        url.host = url.address->to_string();
    } else {
        url.host = Lowercase(host);
        if (url.host.empty() || !std::all_of(url.host.begin(), url.host.end(), IsNameChar)) {
            throw BadAuthority(authority, "a bad host name");
        }
    }
    return url;
}

OriginUrl ResolveOrigin(const RequestHead& head) {
    std::string_view target = head.target;
    // Paths are handled first, so a "://" inside a path or its query is not taken for the end of a
    // scheme.
    if (target.starts_with('/')) {
        const std::string* host = head.fields.Find("Host");
        if (!host) {
            throw HttpError(400, "a request for a path without a Host field");
        }
        OriginUrl url = ParseAuthority(*host);
        url.target = target.substr(0, target.find('#'));
        return url;
    }
    const std::size_t schemeEnd = target.find("://");
    if (schemeEnd == std::string_view::npos) {
        throw HttpError(400, "a request target that is neither a URL nor a path: " + text::Quote(target));
    }
    if (Lowercase(target.substr(0, schemeEnd + 3)) != kScheme) {
        throw HttpError(501, "the scheme " + text::Quote(target.substr(0, schemeEnd)) + " is not served");
    }
    target.remove_prefix(schemeEnd + 3);
    const std::size_t pathStart = target.find_first_of("/?#");
    OriginUrl url = ParseAuthority(target.substr(0, pathStart));
    const std::string_view rest = pathStart == std::string_view::npos ? "" : target.substr(pathStart);
    const std::string_view withoutFragment = rest.substr(0, rest.find('#'));
    url.target =
        withoutFragment.starts_with('/') ? std::string(withoutFragment) : "/" + std::string(withoutFragment);
    return url;
}

} // namespace vxaccel
