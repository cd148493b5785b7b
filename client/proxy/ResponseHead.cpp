/*
 * Gathers a response head written in pieces into one text, then copies it line by line for the
 * browser, leaving out the fields the proxy answers for itself and adding its own just before the
 * blank line.
 */
#include "client/proxy/ResponseHead.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view kConnectionFields[] = {"Connection", "Proxy-Connection", "Keep-Alive"};

bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast matters because tolower is undefined for negative values other than EOF, which
        // a plain char above 0x7F can give.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The field name of a line; empty when it has no colon.
std::string_view FieldName(std::string_view line) {
    const size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
}

bool IsConnectionField(std::string_view name) {
    return std::any_of(std::begin(kConnectionFields), std::end(kConnectionFields),
                       [&](std::string_view field) { return SameName(name, field); });
}

} // namespace

STDMETHODIMP CHeadCapture::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb != 0)
        return STG_E_INVALIDPOINTER;
    if (cb > 0)
        m_sText.append(static_cast<const char*>(pv), cb);
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

std::string BrowserHead(std::string_view head, std::string_view decodedType) {
    constexpr std::string_view kEnd = "\r\n\r\n";
    if (head.size() < kEnd.size() || head.substr(head.size() - kEnd.size()) != kEnd)
        return std::string(head);
    std::string out;
    // The last CR LF goes and 21 bytes come, so 19 more are enough when no type is added; with
    // one, the string may grow again.
    out.reserve(head.size() + 19);
    // Each line with its CR LF; the blank line is not among them.
    const std::string_view lines = head.substr(0, head.size() - 2);
    for (size_t at = 0; at < lines.size();) {
        // The find cannot fail: the text ends with CR LF, since only the second of its two closing
        // pairs was cut off.
        const size_t end = lines.find("\r\n", at) + 2;
        const std::string_view line = lines.substr(at, end - at);
        const std::string_view name = FieldName(line);
        // The status line never counts as a field, whatever it holds.
        if (at == 0 || !(IsConnectionField(name) || (!decodedType.empty() && SameName(name, "Content-Type"))))
            out += line;
        at = end;
    }
    if (!decodedType.empty())
        out.append("Content-Type: ").append(decodedType).append("\r\n");
    out += "Connection: close\r\n\r\n";
    return out;
}
