/*
 * Decides from a parsed request head whether the client is waiting for an interim response. The
 * version at the end of the request line is tested first, then the Expect value, both trimmed of
 * blanks and compared in any case. A null head, a missing field or a field without text counts as
 * no.
 */
#include "client/proxy/ExpectContinue.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The four-iterator form also compares the lengths, so "100" does not match "100-continue".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower is undefined for negative values, which a plain char may hold for bytes from
        // 0x80 up.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The text of the named field, empty when it is not there.
std::string_view FieldValue(IVP_FieldBase* pHead, const char* pszName) {
    IVP_FieldBase* pField = nullptr;
    if (pHead->GetField(pszName, &pField) != S_OK || !pField)
        return {};
    const char* pszValue = pField->GetValue();
    return pszValue ? std::string_view(pszValue) : std::string_view();
}

} // namespace

BOOL WantsContinue(IVP_FieldBase* pRequest) {
    if (!pRequest)
        return FALSE;
    const std::string_view requestLine = Trimmed(FieldValue(pRequest, "RequestLine:"));
    // The version is what follows the last blank: "GET /a HTTP/1.1" yields "HTTP/1.1".
    const size_t version = requestLine.rfind(' ');
    if (version == std::string_view::npos || !EqualsIgnoringCase(requestLine.substr(version + 1), "HTTP/1.1"))
        return FALSE;
    return EqualsIgnoringCase(Trimmed(FieldValue(pRequest, "Expect")), "100-continue");
}
