/*
 * Stores cookies and builds request header text from them, using a session list in memory and an
 * SQLite table for cookies with an expiry. Storing parses and places a cookie before taking the
 * lock, then replaces its namesake in both places and trims the oldest beyond the limits. Building
 * the text drops expired rows, merges both places, filters by URL and sorts. One mutex guards the
 * list and the database handle, which is opened on first use.
 */
#include "wininet/cookie_jar.h"

#include "core/state_root.h"
#include "registry/sqlite_db.h"
#include "wininet/ascii_text.h"
#include "wininet/cookie_rules.h"
#include "wininet/set_cookie.h"
#include "wininet/user_database.h"

#include <platform/errors.h>

#include <algorithm>
#include <chrono>
#include <iterator>

namespace platform {

namespace {

// The primary key is a cookie's identity, the same three fields that Remove compares. The indexes
// serve the oldest-first lookups, within a domain and over all.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS cookies (
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    domain TEXT NOT NULL,
    path TEXT NOT NULL,
    host_only INTEGER NOT NULL,
    secure INTEGER NOT NULL,
    http_only INTEGER NOT NULL,
    expires INTEGER NOT NULL,
    created INTEGER NOT NULL,
    PRIMARY KEY (name, domain, path)
);
CREATE INDEX IF NOT EXISTS cookies_by_domain ON cookies (domain, created);
CREATE INDEX IF NOT EXISTS cookies_by_age ON cookies (created);
)sql";

// RFC 6265 (6.1) asks for at least 4096 bytes a cookie, 50 a domain and 3000
// in all; browsers keep 180 a domain.
constexpr size_t kMaxCookieBytes = 4096;
constexpr size_t kMaxCookiesPerDomain = 180;
constexpr size_t kMaxCookies = 3000;

int64_t NowMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

CookieJar& CookieJar::Instance() {
    static CookieJar jar;
    return jar;
}

// Defined here because the header only declares SqliteDb, and deleting it through the unique_ptr
// needs the full type.
CookieJar::~CookieJar() = default;

// Needs the lock held. A failed attempt leaves the handle null, so the next call tries again.
DWORD CookieJar::Open() {
    if (m_db)
        return ERROR_SUCCESS;
    const auto user = UserDir();
    if (!user)
        return GetLastError();
    DWORD error = ERROR_SUCCESS;
    m_db = OpenUserDatabase(*user / "cookies.sqlite", kSchema, &error);
    if (!m_db)
        return error;
    return ERROR_SUCCESS;
}

// Called with the lock held and the store open.
void CookieJar::Remove(const Cookie& cookie) {
    // A namesake may sit in either place, so both are cleared; otherwise a session cookie that
    // replaces a persistent one would leave the old row to be sent as well.
    std::erase_if(m_session, [&](const Cookie& kept) {
        return kept.name == cookie.name && kept.domain == cookie.domain && kept.path == cookie.path;
    });
    m_db->Prepare("DELETE FROM cookies WHERE name = ?1 AND domain = ?2 AND path = ?3")
        .Bind(1, cookie.name)
        .Bind(2, cookie.domain)
        .Bind(3, cookie.path)
        .Run();
}

// Called with the lock held and the store open: the `count` oldest cookies of
// domain (of all domains when it is null), session and persistent alike.
std::vector<CookieJar::Cookie> CookieJar::Oldest(const std::string* domain, size_t count) {
    // Taking all matching session cookies and the count oldest rows is enough, since the oldest
    // overall must be among them. With count 2, session cookies created at 5 and 9 and rows at 3
    // and 7, the sort and cut below leave 3 and 5.
    std::vector<Cookie> found;
    std::copy_if(m_session.begin(), m_session.end(), std::back_inserter(found),
                 [&](const Cookie& kept) { return !domain || kept.domain == *domain; });
    // Rows bring only the key fields and the creation time, which is all that sorting and Remove
    // use.
    auto select = m_db->Prepare(
        domain ? "SELECT name, domain, path, created FROM cookies WHERE domain = ?1 ORDER BY created LIMIT ?2"
               : "SELECT name, domain, path, created FROM cookies ORDER BY created LIMIT ?2");
    if (domain)
        select.Bind(1, *domain);
    select.Bind(2, static_cast<int64_t>(count));
    while (select.Step()) {
        Cookie kept;
        kept.name = select.Text(0);
        kept.domain = select.Text(1);
        kept.path = select.Text(2);
        kept.created = select.Int(3);
        found.push_back(std::move(kept));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Cookie& a, const Cookie& b) { return a.created < b.created; });
    found.resize(std::min(found.size(), count));
    return found;
}

// Called with the lock held and the store open, after a cookie of domain was
// stored: the oldest beyond each limit give way.
void CookieJar::KeepWithinLimits(const std::string& domain) {
    // A null scope means all domains. Session and stored cookies count together, so 100 of one and
    // 81 of the other against a limit of 180 remove one.
    const auto trim = [this](const std::string* scope, size_t limit) {
        auto count = m_db->Prepare(scope ? "SELECT COUNT(*) FROM cookies WHERE domain = ?1"
                                         : "SELECT COUNT(*) FROM cookies");
        if (scope)
            count.Bind(1, *scope);
        const auto inSession = std::count_if(m_session.begin(), m_session.end(), [&](const Cookie& kept) {
            return !scope || kept.domain == *scope;
        });
        const size_t stored = count.Step() ? static_cast<size_t>(inSession + count.Int(0)) : 0;
        if (stored > limit) {
            for (const Cookie& oldest : Oldest(scope, stored - limit))
                Remove(oldest);
        }
    };
    // The domain is trimmed first, so its own surplus is gone before the total is counted and does
    // not push out other domains' cookies.
    trim(&domain, kMaxCookiesPerDomain);
    trim(nullptr, kMaxCookies);
}

DWORD CookieJar::Store(std::string_view url, std::string_view text) {
    const auto request = ReadCookieUrl(url);
    // One clock reading serves the parser, the creation time and the expiry check, so they agree;
    // creation keeps the microseconds, the other two use whole seconds.
    const int64_t now = NowMicroseconds();
    const auto parsed = ParseSetCookie(text, now / 1'000'000);
    // The limit covers name and value together, without the attributes; exactly 4096 bytes still
    // pass.
    if (!request || !parsed || parsed->name.size() + parsed->value.size() > kMaxCookieBytes)
        return ERROR_INVALID_PARAMETER;
    Cookie cookie;
    cookie.name = parsed->name;
    cookie.value = parsed->value;
    cookie.secure = parsed->secure;
    cookie.httpOnly = parsed->httpOnly;
    cookie.created = now;
    CookiePlace place;
    // A refused cookie returns before the lock is taken and the database opened, so it changes
    // nothing.
    if (const DWORD refused = PlaceCookie(*request, *parsed, place))
        return refused;
    cookie.domain = place.domain;
    cookie.hostOnly = place.hostOnly;
    cookie.path = place.path;

    std::lock_guard lock(m_mutex);
    if (const DWORD opened = Open())
        return opened;
    try {
        // An expiry equal to the current second already counts as past, the same rule as the
        // DELETE in Text.
        if (parsed->expires && *parsed->expires <= now / 1'000'000) {
            Remove(cookie); // an expiry in the past deletes
            return ERROR_SUCCESS;
        }
        // A replaced cookie keeps its creation time, and so its place.
        const auto same = std::find_if(m_session.begin(), m_session.end(), [&](const Cookie& kept) {
            return kept.name == cookie.name && kept.domain == cookie.domain && kept.path == cookie.path;
        });
        if (same != m_session.end())
            cookie.created = same->created;
        {
            // The inner block ends the lookup's statement before Remove and the insert write to
            // the table.
            auto find =
                m_db->Prepare("SELECT created FROM cookies WHERE name = ?1 AND domain = ?2 AND path = ?3");
            find.Bind(1, cookie.name).Bind(2, cookie.domain).Bind(3, cookie.path);
            if (find.Step())
                cookie.created = find.Int(0);
        }
        // This comes after the lookups, which need the old creation time, and before the insert,
        // which would violate the primary key if the old row remained.
        Remove(cookie);
        if (!parsed->expires) {
            m_session.push_back(cookie);
            KeepWithinLimits(cookie.domain);
            return ERROR_SUCCESS;
        }
        cookie.expires = *parsed->expires;
        m_db->Prepare("INSERT INTO cookies (name, value, domain, path, host_only, secure, http_only, "
                      "expires, created)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
            .Bind(1, cookie.name)
            .Bind(2, cookie.value)
            .Bind(3, cookie.domain)
            .Bind(4, cookie.path)
            .Bind(5, int64_t{cookie.hostOnly})
            .Bind(6, int64_t{cookie.secure})
            .Bind(7, int64_t{cookie.httpOnly})
            .Bind(8, cookie.expires)
            .Bind(9, cookie.created)
            .Run();
        KeepWithinLimits(cookie.domain);
    } catch (const SqliteError&) {
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

DWORD CookieJar::Text(std::string_view url, std::string* text) {
    // Cleared before anything can fail, so the caller finds no old text after an error.
    text->clear();
    const auto request = ReadCookieUrl(url);
    if (!request)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(m_mutex);
    if (const DWORD opened = Open())
        return opened;
    // A copy, so the filtering and sorting below leave the jar's own list as it is.
    std::vector<Cookie> candidates = m_session;
    try {
        const int64_t now = NowMicroseconds() / 1'000'000;
        // With expired rows gone, the select needs no time check. Session cookies, whose expires
        // is 0, are not in this table and so are not caught by the comparison.
        m_db->Prepare("DELETE FROM cookies WHERE expires <= ?1").Bind(1, now).Run();
        auto all = m_db->Prepare(
            "SELECT name, value, domain, path, host_only, secure, http_only, expires, created FROM cookies");
        while (all.Step()) {
            // The values fill Cookie by position, so the column order of the select must follow
            // the order of the struct's fields.
            candidates.push_back(Cookie{all.Text(0), all.Text(1), all.Text(2), all.Text(3), all.Int(4) != 0,
                                        all.Int(5) != 0, all.Int(6) != 0, all.Int(7), all.Int(8)});
        }
    } catch (const SqliteError&) {
        return ERROR_ACCESS_DENIED;
    }
    // A host-only cookie needs exactly the host that set it, while others may match through
    // DomainMatches. A secure cookie is left out unless the request is secure too.
    std::erase_if(candidates, [&](const Cookie& c) {
        const bool domain = c.hostOnly ? request->host == c.domain : DomainMatches(request->host, c.domain);
        return !domain || !PathMatches(request->path, c.path) || (c.secure && !request->secure);
    });
    // A cookie for /shop (5 characters) precedes one for / (1 character) even if it is newer;
    // creation time decides only between paths of equal length.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Cookie& a, const Cookie& b) {
        return a.path.size() != b.path.size() ? a.path.size() > b.path.size() : a.created < b.created;
    });
    for (const Cookie& c : candidates) {
        if (!text->empty())
            *text += "; ";
        *text += c.name + "=" + c.value;
    }
    return ERROR_SUCCESS;
}

} // namespace platform
