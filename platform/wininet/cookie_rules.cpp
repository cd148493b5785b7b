/*
 * Decides which host and path a cookie is tied to, and whether a request falls within them. A URL
 * is first reduced to a CookieRequest whose host is lower case, because the matching compares
 * bytes. PlaceCookie then sets that request against a parsed cookie and fills a CookiePlace,
 * asking the public suffix list before it tries the domain match.
 */
#include "wininet/cookie_rules.h"

#include "wininet/ascii_text.h"
#include "wininet/url_split.h"

#include <platform/errors.h>

#include <libpsl.h>

namespace platform {

namespace {

// The system's newest list when it is installed, else the one built into libpsl.
const psl_ctx_t* PublicSuffixes() {
    // The lambda runs once, on the first call, and the list is kept for later calls.
    static const psl_ctx_t* list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

bool IsAddress(std::string_view host) {
    return host.starts_with('[') || host.find_first_not_of("0123456789.") == std::string_view::npos;
}

} // namespace

std::optional<CookieRequest> ReadCookieUrl(std::string_view url) {
    const auto parts = SplitUrl(url);
    if (!parts || !parts->hasAuthority || parts->host.empty())
        return std::nullopt;
    CookieRequest request;
    request.host = AsciiLower(parts->host);
    request.path = parts->path.empty() ? "/" : std::string(parts->path);
    request.secure = EqualNoCase(parts->scheme, "https");
    return request;
}

bool DomainMatches(std::string_view host, std::string_view domain) {
    if (host == domain)
        return true;
    return !IsAddress(host) && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (!requestPath.starts_with(cookiePath))
        return false;
    // "/dir" covers "/dir" and "/dir/x", but "/dirx" has "x" at index 4. The size test comes first
    // so that the index stays inside the text.
    return requestPath.size() == cookiePath.size() || cookiePath.ends_with('/') ||
           requestPath[cookiePath.size()] == '/';
}

std::string DefaultPath(std::string_view path) {
    // "/dir/page.html" has its last slash at 4 and gives "/dir"; "/page" has it at 0 and gives
    // "/".
    const size_t slash = path.rfind('/');
    if (!path.starts_with('/') || slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

DWORD PlaceCookie(const CookieRequest& request, const SetCookie& cookie, CookiePlace& place) {
    // The path is written before the domain is checked, so place is meaningful only after
    // ERROR_SUCCESS.
    place.path = cookie.path.empty() ? DefaultPath(request.path) : cookie.path;
    if (cookie.domain.empty()) {
        place.hostOnly = true;
        place.domain = request.host;
    } else if (psl_is_public_suffix(PublicSuffixes(), cookie.domain.c_str())) {
        // A public suffix may only name the host itself, which then owns it alone.
        if (cookie.domain != request.host)
            return ERROR_ACCESS_DENIED;
        place.hostOnly = true;
        place.domain = request.host;
    } else if (!DomainMatches(request.host, cookie.domain)) {
        return ERROR_ACCESS_DENIED;
    } else {
        place.hostOnly = false;
        place.domain = cookie.domain;
    }
    return ERROR_SUCCESS;
}

} // namespace platform
