#pragma once

// The user's cookies, kept by RFC 6265's storage model (5.3): a cookie is
// keyed by name, domain and path; a Domain attribute must domain-match the
// request's host and must not be a public suffix (libpsl's list) unless it is
// the host itself; a cookie with an expiry in the past deletes its namesake.
// Persistent cookies live in an SQLite file that the user's processes share;
// session cookies live in this process only. Cookies marked HttpOnly are
// given to every caller here: the callers are the system's own HTTP stacks.
// As browsers do, the store keeps at most 180 cookies a domain and 3000 in
// all, the oldest giving way, and refuses a cookie whose name and value pass
// 4096 bytes: a site must not fill the user's disk, or every request's
// header, with cookies.
// Results are Win32 error codes (0 for success).

#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SqliteDb;

class CookieJar {
public:
    static CookieJar& Instance();
    ~CookieJar();

    // Stores the Set-Cookie value text that a response from url carried.
    // ERROR_INVALID_PARAMETER for a URL without a host or a value that is not
    // a cookie; ERROR_ACCESS_DENIED for a domain the URL may not set.
    DWORD Store(std::string_view url, std::string_view text);
    // The "Cookie" header text for a request to url ("n=v; n2=v2": longer
    // paths first, then older cookies first); empty when none belongs to it.
    DWORD Text(std::string_view url, std::string* text);

private:
    struct Cookie {
        std::string name, value, domain, path;
        bool hostOnly = false, secure = false, httpOnly = false;
        int64_t expires = 0; // seconds since 1970; 0 for a session cookie
        int64_t created = 0; // microseconds, which orders cookies of one path length
    };

    CookieJar() = default;
    DWORD Open();
    void Remove(const Cookie& cookie);
    std::vector<Cookie> Oldest(const std::string* domain, size_t count);
    void KeepWithinLimits(const std::string& domain);

    std::mutex m_mutex;
    std::unique_ptr<SqliteDb> m_db;
    std::vector<Cookie> m_session;
};

} // namespace platform
