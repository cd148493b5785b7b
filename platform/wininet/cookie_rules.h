#pragma once

// RFC 6265's rules of where a cookie belongs (5.1.3 domain matching, 5.1.4
// paths, 5.3 the storage model's domain check with the public suffix list),
// shared by the cookie store and the reading of a Set-Cookie value for a
// caller that keeps cookies of its own.

#include "wininet/set_cookie.h"

#include <platform/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a cookie rule needs of a request's URL.
struct CookieRequest {
    std::string host; // lower case
    std::string path; // "/" when the URL has none
    bool secure = false;
};
std::optional<CookieRequest> ReadCookieUrl(std::string_view url);

bool DomainMatches(std::string_view host, std::string_view domain);
bool PathMatches(std::string_view requestPath, std::string_view cookiePath);
// The directory of the request's path, as a cookie without Path gets it.
std::string DefaultPath(std::string_view path);

// Where a cookie that the request's response sets belongs.
struct CookiePlace {
    std::string domain; // the host itself for a host-only cookie
    bool hostOnly = false;
    std::string path;
};
// ERROR_ACCESS_DENIED for a Domain the request may not set (one its host
// does not domain-match, or a public suffix other than the host itself).
DWORD PlaceCookie(const CookieRequest& request, const SetCookie& cookie, CookiePlace& place);

} // namespace platform
