// Our own extension: a Set-Cookie value read and placed as the store would
// read and place it, for a caller that keeps cookies of its own a while.
#include "wininet/cookie_rules.h"
#include "wininet/set_cookie.h"

#include <platform/errors.h>
#include <platform/wininet.h>

#include <chrono>

namespace {

// Whole seconds since 1970, the unit SetCookie::expires is counted in, so that the two compare
// directly.
int64_t NowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

BOOL VxReadSetCookieA(LPCSTR lpszUrl, LPCSTR lpszCookieData, VXCOOKIE* pCookie) {
    if (!lpszUrl || !lpszCookieData || !pCookie) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // One clock reading serves both the Max-Age sum and the lifetime choice below. With
    // Max-Age=100 expires becomes now + 100, which is later than now, so the cookie is persistent.
    const int64_t now = NowSeconds();
    const auto request = platform::ReadCookieUrl(lpszUrl);
    const auto parsed = platform::ParseSetCookie(lpszCookieData, now);
    if (!request || !parsed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::CookiePlace place;
    if (const DWORD refused = platform::PlaceCookie(*request, *parsed, place)) {
        SetLastError(refused);
        return FALSE;
    }
    // The caller's cookie is written only from here on, after the last check, so a refused value
    // leaves it as it was.
    pCookie->sName = parsed->name;
    pCookie->sValue = parsed->value;
    pCookie->sDomain = place.domain;
    pCookie->sPath = place.path;
    pCookie->bHostOnly = place.hostOnly;
    pCookie->bSecure = parsed->secure;
    // An expiry equal to now counts as expired, and an expired cookie is still a successful read.
    pCookie->nLifetime = !parsed->expires         ? VXCOOKIE_SESSION
                         : *parsed->expires > now ? VXCOOKIE_PERSISTENT
                                                  : VXCOOKIE_EXPIRED;
    return TRUE;
}

BOOL VxCookieBelongsToUrlA(const VXCOOKIE* pCookie, LPCSTR lpszUrl) {
    const auto request = pCookie && lpszUrl ? platform::ReadCookieUrl(lpszUrl) : std::nullopt;
    if (!request)
        return FALSE;
    // A host-only cookie needs the very same host; any other also goes with subdomains of its
    // domain.
    const bool domain = pCookie->bHostOnly ? request->host == pCookie->sDomain
                                           : platform::DomainMatches(request->host, pCookie->sDomain);
    // nLifetime plays no part, so an expired cookie can still belong to a URL.
    return domain && platform::PathMatches(request->path, pCookie->sPath) &&
           (request->secure || !pCookie->bSecure);
}
