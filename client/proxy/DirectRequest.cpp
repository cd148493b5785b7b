/*
 * Turns a browser's proxy request into the head for the origin server. CDirectRequest::Add
 * collects blocks up to the blank line that ends the head and passes it to ParseHead, which has
 * ParseDirectRequestLine split the absolute URL and then filters the fields. S_FALSE from Add asks
 * for more bytes; those after the head are not counted as taken and stay with the caller. The
 * results are complete only after S_OK.
 */
#include "client/proxy/DirectRequest.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

constexpr DWORD kDefaultPort = 80;
// A Content-Length beyond this is not a length any browser sends.
constexpr ULONGLONG kMaxBodyDigits = 15;

bool IsTokenChar(char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
}

bool IsHostChar(char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '.' || ch == '_';
}

// Blanks, control characters and DEL fail; bytes from 0x80 up pass, so raw UTF-8 in a path is
// kept.
bool IsVisible(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte > 0x20 && byte != 0x7F;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Decimal digits only, at most maxDigits of them.
std::optional<ULONGLONG> ParseDigits(std::string_view text, size_t maxDigits) {
    // The digit limit also rules out overflow: 15 digits stay far below the range of ULONGLONG. An
    // empty text is no number, not 0.
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    ULONGLONG value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + static_cast<ULONGLONG>(ch - '0');
    }
    return value;
}

// Hop-by-hop fields of the browser's connection to the proxy: they say
// nothing to the origin, and the proxy sets its own Connection line.
bool IsProxyOnlyField(std::string_view name) {
    return EqualsNoCase(name, "Connection") || EqualsNoCase(name, "Proxy-Connection") ||
           EqualsNoCase(name, "Keep-Alive") || EqualsNoCase(name, "Proxy-Authorization");
}

} // namespace

// A GET for HTTP/1.1 whose URL goes on after the scheme with "example.net:8080/a?b=1#top" gives
// the line "GET /a?b=1 HTTP/1.0", host example.net and port 8080. The outputs are written only at
// the end, so a refused line leaves them as they were.
HRESULT ParseDirectRequestLine(std::string_view line, std::string& directLine, std::string& host,
                               DWORD& port) {
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    if (first == std::string_view::npos || first == 0 || last == first)
        return VP_E_DIRECT_BAD_REQUEST;
    const std::string_view method = line.substr(0, first);
    const std::string_view version = line.substr(last + 1);
    const std::string_view uri = Trim(line.substr(first + 1, last - first - 1));
    if (!std::all_of(method.begin(), method.end(), IsTokenChar) || !StartsWithNoCase(version, "HTTP/"))
        return VP_E_DIRECT_BAD_REQUEST;
    // Comes before the scheme check, as a CONNECT target has no http scheme and would otherwise
    // count as a bad request.
    if (EqualsNoCase(method, "CONNECT") || StartsWithNoCase(uri, "https://"))
        return VP_E_DIRECT_HTTPS;
    constexpr std::string_view kScheme = "http://";
    if (!StartsWithNoCase(uri, kScheme))
        return VP_E_DIRECT_BAD_REQUEST;

    const std::string_view rest = uri.substr(kScheme.size());
    // A query may follow the host without a path, so the authority ends at the first '/', '?' or
    // '#', or at the end of the URL.
    const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view path = rest.substr(authorityEnd);
    path = path.substr(0, path.find('#'));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);

    std::string_view hostPart = authority;
    DWORD dwPort = kDefaultPort;
    if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        hostPart = authority.substr(0, colon);
        const std::string_view portText = authority.substr(colon + 1);
        // Five digits still allow 99999, hence the range check. An empty port or 0 keeps 80.
        if (!portText.empty()) {
            const auto value = ParseDigits(portText, 5);
            if (!value || *value > 0xFFFF)
                return VP_E_DIRECT_BAD_REQUEST;
            if (*value != 0)
                dwPort = static_cast<DWORD>(*value);
        }
    }
    // Brackets are no host characters, so an IPv6 literal such as [::1] is refused here.
    if (hostPart.empty() || !std::all_of(hostPart.begin(), hostPart.end(), IsHostChar) ||
        !std::all_of(path.begin(), path.end(), IsVisible))
        return VP_E_DIRECT_BAD_REQUEST;

    directLine.assign(method);
    directLine += ' ';
    // The origin's line needs a path: "?q=1" becomes "/?q=1".
    if (path.empty() || path.front() == '?')
        directLine += '/';
    directLine += path;
    directLine += " HTTP/1.0";
    host.assign(hostPart);
    port = dwPort;
    return S_OK;
}

HRESULT CDirectRequest::Add(const char* pch, size_t cb, size_t* pcbTaken) {
    const size_t cbBefore = m_sPending.size();
    // An end of head may straddle the blocks: look again from a little before.
    const size_t searchFrom = cbBefore >= 2 ? cbBefore - 2 : 0;
    // Takes at most one byte over the limit: enough to tell that a head is too long, while
    // m_sPending stays bounded whatever cb is.
    m_sPending.append(pch, std::min(cb, kMaxRequestHead + 1 - std::min(cbBefore, kMaxRequestHead + 1)));
    size_t end = std::string::npos;
    for (size_t at = m_sPending.find('\n', searchFrom); at != std::string::npos;
         at = m_sPending.find('\n', at + 1)) {
        const size_t next = at + 1;
        if (next < m_sPending.size() && m_sPending[next] == '\n') {
            end = next + 1;
            break;
        }
        // When one block ends in "\n\r" and the next starts with "\n", the search has gone back
        // two bytes to the first '\n' and finds the end here.
        if (next + 1 < m_sPending.size() && m_sPending[next] == '\r' && m_sPending[next + 1] == '\n') {
            end = next + 2;
            break;
        }
    }
    if (end == std::string::npos)
        return m_sPending.size() > kMaxRequestHead ? VP_E_DIRECT_HEAD_TOO_LONG : S_FALSE;
    if (end > kMaxRequestHead)
        return VP_E_DIRECT_HEAD_TOO_LONG;
    *pcbTaken = end - cbBefore;
    const HRESULT hr = ParseHead(std::string_view(m_sPending).substr(0, end));
    m_sPending.clear();
    return hr;
}

HRESULT CDirectRequest::ParseHead(std::string_view head) {
    std::string_view lines = head;
    // Needs a '\n' left in lines. The blank line at the end of the head guarantees it, as the
    // field loop stops there.
    const auto nextLine = [&lines]() {
        const size_t at = lines.find('\n');
        std::string_view line = lines.substr(0, at);
        lines.remove_prefix(at + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    };

    std::string directLine;
    HRESULT hr = ParseDirectRequestLine(nextLine(), directLine, m_sHost, m_dwPort);
    if (FAILED(hr))
        return hr;
    std::string fields;
    bool bHasHost = false;
    std::optional<ULONGLONG> cbBody;
    for (std::string_view line = nextLine(); !line.empty(); line = nextLine()) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return VP_E_DIRECT_BAD_REQUEST;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trim(line.substr(colon + 1));
        if (!std::all_of(name.begin(), name.end(), IsTokenChar))
            return VP_E_DIRECT_BAD_REQUEST;
        // The body's size is taken from Content-Length alone, so a request with a transfer coding
        // is refused.
        if (EqualsNoCase(name, "Transfer-Encoding"))
            return VP_E_DIRECT_BODY_CODING;
        if (EqualsNoCase(name, "Content-Length")) {
            const auto length = ParseDigits(value, kMaxBodyDigits);
            // A repeated Content-Length passes only with the same value; two different ones would
            // leave the end of the body undecided.
            if (!length || (cbBody && *cbBody != *length))
                return VP_E_DIRECT_BAD_REQUEST;
            cbBody = length;
        }
        if (IsProxyOnlyField(name))
            continue;
        bHasHost = bHasHost || EqualsNoCase(name, "Host");
        fields.append(line);
        fields += "\r\n";
    }

    m_sOriginHead = directLine + "\r\n" + fields;
    // Without a Host field from the browser, one is made from the URL, naming the port only when
    // it is not 80: "Host: example.net:8080".
    if (!bHasHost) {
        m_sOriginHead += "Host: " + m_sHost;
        if (m_dwPort != kDefaultPort)
            m_sOriginHead += ":" + std::to_string(m_dwPort);
        m_sOriginHead += "\r\n";
    }
    m_sOriginHead += "Connection: close\r\n\r\n";
    m_cbBody = cbBody.value_or(0);
    return S_OK;
}
