/*
 * Sorts incoming cookies between the system store and a list held in memory, and merges the two
 * for each outgoing request. AddCookie decides by response status and cookie lifetime where a
 * value goes; GetCookie lets a held cookie hide its namesake from the store. FlushCookies empties
 * the list into the store, from AddCookie on a 200 and from the destructor.
 */
#include "moniker/CookieManager.h"

#include <platform/kernel.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kStatusOK = 200;

// The store's text for the URL, empty when it has none.
std::string StoreText(const std::string& strUrl) {
    // The first call, without a buffer, only asks for the size; the second fills a buffer of that
    // size.
    DWORD cbText = 0;
    if (!InternetGetCookieA(strUrl.c_str(), nullptr, nullptr, &cbText) || cbText == 0)
        return {};
    std::vector<char> text(cbText);
    if (!InternetGetCookieA(strUrl.c_str(), nullptr, text.data(), &cbText))
        return {};
    // Built from the pointer, the string ends at the terminator and takes in no spare bytes of the
    // buffer.
    return std::string(text.data());
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The pairs of a "Cookie" text without those named name (the whole name,
// never a part of another: "id" leaves "sid" alone).
std::string WithoutName(const std::string& strText, const std::string& strName) {
    std::string strKept;
    size_t at = 0;
    while (at <= strText.size()) {
        // The last pair has no semicolon, so its end is the end of the text. For "id=1; sid=2"
        // without "id", the pieces are "id=1", dropped, and " sid=2", trimmed and kept; then at is
        // 12, past the size of 11, and the loop stops.
        const size_t end = std::min(strText.find(';', at), strText.size());
        const std::string strPair = Trimmed(strText.substr(at, end - at));
        if (!strPair.empty() && strPair.substr(0, strPair.find('=')) != strName)
            strKept += (strKept.empty() ? "" : "; ") + strPair;
        at = end + 1;
    }
    return strKept;
}

} // namespace

CCookieManager::~CCookieManager() {
    FlushCookies();
}

void CCookieManager::FlushCookies() {
    // The store's own refusals leave a cookie out; nothing more can be done.
    for (const CCookieRecord& record : m_KeptCookies)
        InternetSetCookieA(record.m_strURL.c_str(), nullptr, record.m_strText.c_str());
    // Without this a later flush would set the same cookies again, over newer values in the store.
    m_KeptCookies.clear();
}

void CCookieManager::Forget(const VXCOOKIE& cookie) {
    m_KeptCookies.remove_if([&](const CCookieRecord& record) {
        return record.m_Cookie.sName == cookie.sName && record.m_Cookie.sDomain == cookie.sDomain &&
               record.m_Cookie.sPath == cookie.sPath;
    });
}

HRESULT CCookieManager::AddCookie(const std::string& strUrl, const std::string& strText, int nStatus) {
    if (nStatus == kStatusOK) {
        // The held cookies go first, so that this newer value wins when it has the same name,
        // domain and path.
        FlushCookies();
        InternetSetCookieA(strUrl.c_str(), nullptr, strText.c_str());
        return S_OK;
    }
    CCookieRecord record{strUrl, strText, {}};
    if (!VxReadSetCookieA(strUrl.c_str(), strText.c_str(), &record.m_Cookie))
        return HRESULT_FROM_WIN32(GetLastError());
    // Done for both branches below: a new session cookie replaces its held namesake, and a lasting
    // or expired one must not stay hidden behind it in GetCookie.
    Forget(record.m_Cookie);
    if (record.m_Cookie.nLifetime == VXCOOKIE_SESSION)
        m_KeptCookies.push_back(std::move(record));
    else
        InternetSetCookieA(strUrl.c_str(), nullptr, strText.c_str()); // kept, or its namesake deleted
    return S_OK;
}

HRESULT CCookieManager::GetCookie(const std::string& strUrl, std::string& strCookie) {
    std::string strStore = StoreText(strUrl);
    std::string strOwn;
    for (const CCookieRecord& record : m_KeptCookies) {
        if (!VxCookieBelongsToUrlA(&record.m_Cookie, strUrl.c_str()))
            continue;
        strOwn += (strOwn.empty() ? "" : "; ") + record.m_Cookie.sName + "=" + record.m_Cookie.sValue;
        // With "a=1; b=2" in the store and b=3 held, the store's text shrinks to "a=1" and the
        // result is "a=1; b=3".
        strStore = WithoutName(strStore, record.m_Cookie.sName);
    }
    strCookie = strStore;
    if (!strStore.empty() && !strOwn.empty())
        strCookie += "; ";
    strCookie += strOwn;
    return S_OK;
}
