/*
 * Builds one request head and pushes it line by line into a sequential stream. AddHeader gathers
 * extra lines beforehand; GenRequest then settles the condition, checks the URL, derives the host
 * and writes the lines in a fixed order. The host stays in the object, which is how GetHost can
 * answer afterwards. The user agent is shared by the whole process, while everything else belongs
 * to one generator and is used without a lock.
 */
#include "moniker/RequestHeaderGenerator.h"

#include <platform/kernel.h>
#include <platform/registry.h>
#include <platform/urlmon.h>

#include <algorithm>

namespace {

constexpr char kDefaultUserAgent[] = "Velorix/1.0";
constexpr DWORD kUserAgentSize = 260;

// Printable text without line breaks: tabs are allowed, other control
// characters (CR, LF, NUL, ...) and DEL are not.
bool IsLineText(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Plain char may be signed: without the cast, bytes from 0x80 up would compare as
        // negative, fall below 0x20 and be refused. An empty text passes.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
}

// One or more "Name: value\r\n" lines.
bool AreHeaderLines(std::string_view text) {
    if (text.empty())
        return false;
    while (!text.empty()) {
        const size_t end = text.find("\r\n");
        if (end == std::string_view::npos)
            return false;
        const std::string_view line = text.substr(0, end);
        const size_t colon = line.find(':');
        // For "A: b\r\n" end is 4 and colon is 1, and 6 characters are then removed. An empty line
        // has no colon and is refused, so "A: b\r\n\r\n" cannot end the head early. A lone CR or
        // LF inside a line fails IsLineText.
        if (colon == 0 || colon == std::string_view::npos || !IsLineText(line) ||
            line.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
            return false;
        text.remove_prefix(end + 2);
    }
    return true;
}

std::string QFFromRegistry() {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\ThinClient", 0, KEY_QUERY_VALUE, &hKey) !=
        ERROR_SUCCESS)
        return "0";
    DWORD dwQF = 0, dwType = 0, cbData = sizeof dwQF;
    const LONG lResult =
        RegQueryValueExA(hKey, "QF", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwQF), &cbData);
    RegCloseKey(hKey);
    // cbData went in as the buffer size and came back as the stored size, so a shorter value or
    // one of another type gives "0" instead of a half-filled number.
    if (lResult != ERROR_SUCCESS || dwType != REG_DWORD || cbData != sizeof dwQF)
        return "0";
    return std::to_string(dwQF);
}

// The Host value: the host, and the port when the URL names one that is not
// the scheme's. Never the user name or password a URL may carry.
bool HostOf(const std::string& strUrl, std::string& strHost) {
    char szHost[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    // Only the host gets a buffer; the other text parts stay null with length zero and are not
    // returned. dwHostNameLength goes in as the buffer size and comes back as the length of the
    // name.
    parts.lpszHostName = szHost;
    parts.dwHostNameLength = sizeof szHost;
    if (!InternetCrackUrlA(strUrl.c_str(), 0, 0, &parts) || parts.dwHostNameLength == 0)
        return false;
    strHost.assign(szHost, parts.dwHostNameLength);
    const INTERNET_PORT nDefault = parts.nScheme == INTERNET_SCHEME_HTTPS ? 443 : 80;
    if (parts.nPort != nDefault)
        strHost += ":" + std::to_string(parts.nPort);
    return IsLineText(strHost);
}

void WriteLine(ISequentialStream* pStream, const std::string& strLine) {
    ULONG cbWritten = 0;
    pStream->Write(strLine.data(), static_cast<ULONG>(strLine.size()), &cbWritten);
}

} // namespace

const std::string& CRequestHeaderGenerator::GetUserAgent() {
    // The language runs this initializer once, even when several threads arrive together; later
    // calls return the same string.
    static const std::string strUserAgent = [] {
        char szAgent[kUserAgentSize] = {};
        DWORD cbAgent = sizeof szAgent;
        if (ObtainUserAgentString(0, szAgent, &cbAgent) == S_OK && IsLineText(szAgent))
            return std::string(szAgent);
        return std::string(kDefaultUserAgent);
    }();
    return strUserAgent;
}

CRequestHeaderGenerator::CRequestHeaderGenerator(IRequestCookieSource* pMediator, BOOL bPost,
                                                 const std::string& strQF)
    : m_strQF(strQF.empty() ? QFFromRegistry() : strQF), m_bPost(bPost), m_pMediator(pMediator) {
    // The text ends up inside the "TQ" line, so one that could break that line is replaced by "0".
    // The mediator pointer is not owned and may be null.
    if (!IsLineText(m_strQF))
        m_strQF = "0";
}

BOOL CRequestHeaderGenerator::AddHeader(const std::string& strText) {
    if (!AreHeaderLines(strText))
        return FALSE;
    // Stored with its own line ends, since GenRequest writes it unchanged. The list is not emptied
    // there, so a second GenRequest would write it again.
    m_FirstHeaders.push_back(strText);
    return TRUE;
}

std::string CRequestHeaderGenerator::GetHost() const {
    return m_bHost ? m_strHost : std::string();
}

HRESULT CRequestHeaderGenerator::GenRequest(const std::string& strUrl, ISequentialStream* pStream,
                                            const INTERNET_CACHE_ENTRY_INFO* pEntry, BOOL bConditional) {
    // Cleared first, so a time left from an earlier call cannot make this request conditional.
    m_bIfModifiedSince = FALSE;
    m_bConditional = FALSE;
    // A time is set when either half is; only 0 means "none".
    if (bConditional && pEntry &&
        (pEntry->LastModifiedTime.dwLowDateTime != 0 || pEntry->LastModifiedTime.dwHighDateTime != 0)) {
        SYSTEMTIME st{};
        char szTime[INTERNET_RFC1123_BUFSIZE] = {};
        if (FileTimeToSystemTime(&pEntry->LastModifiedTime, &st) &&
            InternetTimeFromSystemTimeA(&st, INTERNET_RFC1123_FORMAT, szTime, sizeof szTime)) {
            m_strIfModifiedSince = szTime;
            m_bIfModifiedSince = TRUE;
            m_bConditional = TRUE;
        }
    }
    // Blanks separate the three parts of the request line, so one inside the URL would shift the
    // version out of place.
    if (!IsLineText(strUrl) || strUrl.find(' ') != std::string::npos)
        return E_INVALIDARG;
    std::string strHost;
    if (HostOf(strUrl, strHost)) {
        // Set before the stream is tested, so GetHost can answer even after E_FAIL.
        m_strHost = strHost;
        m_bHost = TRUE;
    }
    if (!pStream)
        return E_FAIL;

    WriteLine(pStream, (m_bPost ? "POST " : "GET ") + strUrl + " HTTP/1.0\r\n");
    WriteLine(pStream, "TQ: " + m_strQF + "\r\n");
    for (const std::string& strLine : m_FirstHeaders)
        WriteLine(pStream, strLine);
    if (IsLineText(GetUserAgent()))
        WriteLine(pStream, "User-Agent: " + GetUserAgent() + "\r\n");
    if (m_bHost)
        WriteLine(pStream, "Host: " + m_strHost + "\r\n");
    if (m_bConditional && m_bIfModifiedSince)
        WriteLine(pStream, "If-Modified-Since: " + m_strIfModifiedSince + "\r\n");
    const std::string strCookie = m_pMediator ? m_pMediator->GetRequestCookie(strUrl) : std::string();
    if (!strCookie.empty() && IsLineText(strCookie))
        WriteLine(pStream, "Cookie: " + strCookie + "\r\n");
    return S_OK;
}
