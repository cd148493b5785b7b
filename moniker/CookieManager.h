#pragma once

// The cookies of one request of the moniker, which bypasses the browser's
// own HTTP stack. Set-Cookie values of a response go to the user's cookie
// store; a session cookie set by a response that is not a 200 (a redirect, a
// challenge) is held back in the manager's own list instead, sent with the
// same request's next attempts, and handed to the store at the next 200
// response or when the manager goes. Every value is read and placed by the
// store's own rules (RFC 6265): a Domain the response's host may not set (a
// public suffix, another site) is refused, never held back.
//
// Used by its request's threads one at a time (the mediator serialises
// them); no lock of its own. The store is the user's and thread-safe.

#include <platform/errors.h>
#include <platform/wininet.h>

#include <list>
#include <string>

class CCookieRecord {
public:
    std::string m_strURL;  // of the request whose response set it
    std::string m_strText; // the whole Set-Cookie value
    VXCOOKIE m_Cookie;     // as read and placed for that URL
};

class CCookieManager {
public:
    CCookieManager() = default;
    CCookieManager(const CCookieManager&) = delete;
    CCookieManager& operator=(const CCookieManager&) = delete;
    // Hands every held-back cookie to the store.
    ~CCookieManager();

    // Takes one Set-Cookie value of a response with the HTTP status given:
    // S_OK, or the refusal of a value that is no cookie the URL may set
    // (HRESULT of ERROR_INVALID_PARAMETER or ERROR_ACCESS_DENIED).
    HRESULT AddCookie(const std::string& strUrl, const std::string& strText, int nStatus);
    // The "Cookie" text for a request to the URL: the store's cookies, and
    // after them the held-back ones that belong to the URL (each replacing
    // the store's cookie of the same name). S_OK; empty when there are none.
    HRESULT GetCookie(const std::string& strUrl, std::string& strCookie);

private:
    void FlushCookies();
    // Drops held-back cookies with the cookie's name, domain and path.
    void Forget(const VXCOOKIE& cookie);

    std::list<CCookieRecord> m_KeptCookies; // in order of arrival
};
