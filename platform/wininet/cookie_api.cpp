// The cookie calls over the user's cookie jar (cookie_jar.*).
#include "wininet/cookie_jar.h"

#include <platform/errors.h>
#include <platform/wininet.h>

#include <cstring>
#include <string>

BOOL InternetSetCookieA(LPCSTR lpszUrl, LPCSTR lpszCookieName, LPCSTR lpszCookieData) {
    if (!lpszUrl || !lpszCookieData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A name "id" with data "5; path=/" becomes "id=5; path=/"; without a name the data is passed
    // on as the whole cookie text.
    const std::string text =
        lpszCookieName ? std::string(lpszCookieName) + "=" + lpszCookieData : std::string(lpszCookieData);
    if (const DWORD error = platform::CookieJar::Instance().Store(lpszUrl, text)) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// The unnamed second parameter is ignored: the caller gets all the cookies that belong to the URL,
// not one by name.
BOOL InternetGetCookieA(LPCSTR lpszUrl, LPCSTR, LPSTR lpszCookieData, LPDWORD lpdwSize) {
    if (!lpszUrl || !lpdwSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text;
    if (const DWORD error = platform::CookieJar::Instance().Text(lpszUrl, &text)) {
        SetLastError(error);
        return FALSE;
    }
    if (text.empty()) {
        *lpdwSize = 0; // a caller that probes for the size sees none
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    // Sizes count the terminating NUL, so "a=1" needs 4, both for a size probe and for the copy.
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (!lpszCookieData) {
        *lpdwSize = needed;
        return TRUE;
    }
    // The buffer stays untouched and the needed size is reported, so the caller can grow it and
    // call again.
    if (*lpdwSize < needed) {
        *lpdwSize = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpszCookieData, text.c_str(), needed);
    *lpdwSize = needed;
    return TRUE;
}
