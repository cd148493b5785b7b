/*
 * Picks the user-agent text and offers it through two C entry points. UrlMkSetSessionOption sets
 * or clears g_processText under g_mutex, and ObtainUserAgentString copies out whatever UserAgent
 * finds.
 */
#include "urlmon/user_agent.h"

#include "wininet/internet_settings.h"

#include <platform/urlmon.h>

#include <cstring>
#include <mutex>
#include <optional>

namespace platform {

namespace {

constexpr const char* kDefault = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

std::mutex g_mutex;
std::optional<std::string> g_processText;

} // namespace

std::string UserAgent() {
    {
        // The lock ends with this block, so it is not held while the setting is looked up.
        std::lock_guard lock(g_mutex);
        if (g_processText)
            return *g_processText;
    }
    return InternetSettingText("User Agent").value_or(kDefault);
}

} // namespace platform

HRESULT ObtainUserAgentString(DWORD, LPSTR pszUAOut, DWORD* cbSize) {
    if (!pszUAOut || !cbSize)
        return E_INVALIDARG;
    const std::string text = platform::UserAgent();
    // Sizes include the terminator: a text of 50 characters needs 51. A smaller buffer is left
    // untouched and the needed size is reported.
    if (*cbSize < text.size() + 1) {
        *cbSize = static_cast<DWORD>(text.size() + 1);
        return E_OUTOFMEMORY;
    }
    std::memcpy(pszUAOut, text.c_str(), text.size() + 1);
    *cbSize = static_cast<DWORD>(text.size() + 1);
    return S_OK;
}

HRESULT UrlMkSetSessionOption(DWORD dwOption, LPVOID pBuffer, DWORD dwBufferLength, DWORD) {
    std::lock_guard lock(platform::g_mutex);
    switch (dwOption) {
    case URLMON_OPTION_USERAGENT:
        if (!pBuffer || dwBufferLength == 0)
            return E_INVALIDARG;
        // The buffer need not be terminated: the text ends at the first null or at dwBufferLength.
        platform::g_processText.emplace(static_cast<const char*>(pBuffer),
                                        strnlen(static_cast<const char*>(pBuffer), dwBufferLength));
        return S_OK;
    case URLMON_OPTION_USERAGENT_REFRESH:
        platform::g_processText.reset();
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}
