// Combining and canonicalising URLs: the escapes the flags ask for are
// applied to the texts, then libcurl's URL parser resolves the reference
// (removing dot segments) and writes the scheme, authority and path back in
// canonical form. The query and fragment never pass through it (it would
// write a space there as "+"): they are taken as the reference rules say.
#include "wininet/text_out.h"
#include "wininet/url_split.h"

#include <platform/errors.h>
#include <platform/wininet.h>

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace {

bool IsUnsafe(unsigned char c) {
    return c <= 0x20 || c >= 0x7F ||
           std::string_view("<>\"{}|\\^`").find(static_cast<char>(c)) != std::string_view::npos;
}

// The text with the escapes the flags ask for.
std::string Escaped(std::string_view text, DWORD flags) {
    if (flags & ICU_NO_ENCODE)
        return std::string(text);
    static const char* hex = "0123456789ABCDEF";
    // In browser mode the query and fragment are the page's own business.
    const size_t end =
        flags & ICU_BROWSER_MODE ? std::min(text.find_first_of("?#"), text.size()) : text.size();
    std::string escaped;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool escape = i < end && ((flags & ICU_ENCODE_SPACES_ONLY)
                                            ? c == ' '
                                            : IsUnsafe(c) || ((flags & ICU_ENCODE_PERCENT) && c == '%'));
        if (escape)
            escaped += {'%', hex[c >> 4], hex[c & 15]};
        else
            escaped += static_cast<char>(c);
    }
    return escaped;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a parsed URL as libcurl writes it; nothing when it has none.
std::optional<std::string> Part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK)
        return std::nullopt;
    std::string result(text);
    curl_free(text);
    return result;
}

// Any scheme (the private ones too); spaces left by the flags are kept.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;

// The base URL with the reference resolved against it (no reference: the
// base alone), in canonical form; nothing when either is not a URL. Neither
// holds a query or a fragment.
std::optional<std::string> Resolve(const std::string& base, const std::optional<std::string>& reference) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), kParseFlags) != CURLUE_OK)
        return std::nullopt;
    if (reference && curl_url_set(url.get(), CURLUPART_URL, reference->c_str(), kParseFlags) != CURLUE_OK)
        return std::nullopt;
    // libcurl writes a file URL as "file://" and its path: a path without its
    // slash ("file:c:x") would then read as a host and a port, and the path
    // "/" comes out as "(nil)". Such a URL is written here from its path.
    const auto file = Part(url.get(), CURLUPART_SCHEME);
    if (file && *file == "file") {
        const auto path = Part(url.get(), CURLUPART_PATH);
        if (!path)
            return std::nullopt;
        return std::string("file://") + (path->starts_with('/') ? "" : "/") + *path;
    }
    return Part(url.get(), CURLUPART_URL);
}

std::optional<std::string> Append(std::optional<std::string> head, const std::string& tail) {
    if (head)
        *head += tail;
    return head;
}

// A URL cut before its query or fragment.
struct HeadAndTail {
    std::string head;
    std::string tail; // from the "?" or "#" on
};

HeadAndTail Cut(const std::string& url) {
    const size_t cut = std::min(url.find_first_of("?#"), url.size());
    return {url.substr(0, cut), url.substr(cut)};
}

// The canonical URL of base with reference resolved against it (or of base
// alone): the reference's query, or the base's when the reference is only a
// fragment or empty; the fragment is always the reference's.
std::optional<std::string> Canonical(const std::string& base, const std::optional<std::string>& reference) {
    const HeadAndTail baseParts = Cut(base);
    if (!reference)
        return Append(Resolve(baseParts.head, std::nullopt), baseParts.tail);
    HeadAndTail refParts = Cut(*reference);
    // Only a letter begins a scheme: a colon in a first segment that does not
    // start one belongs to a path, which the parser must be told.
    const size_t colon = refParts.head.find(':');
    if (colon != std::string::npos && colon < refParts.head.find('/') && !platform::SplitUrl(refParts.head))
        refParts.head = "./" + refParts.head;
    if (!refParts.head.empty())
        return Append(Resolve(baseParts.head, refParts.head), refParts.tail);
    const std::string baseQuery =
        baseParts.tail.substr(0, std::min(baseParts.tail.find('#'), baseParts.tail.size()));
    return Append(Resolve(baseParts.head, std::nullopt),
                  refParts.tail.starts_with('?') ? refParts.tail : baseQuery + refParts.tail);
}

BOOL Give(const std::optional<std::string>& url, DWORD flags, LPSTR buffer, LPDWORD length) {
    // Whatever the parser wrote must be a URL by our own reading too, its
    // port a number.
    const std::optional<platform::UrlParts> parts = url ? platform::SplitUrl(*url) : std::nullopt;
    if (!parts || (!parts->port.empty() && !platform::PortNumber(parts->port))) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    return platform::CopyTextOut(flags & ICU_DECODE ? platform::DecodeEscapes(*url) : *url, buffer, length);
}

} // namespace

BOOL InternetCombineUrlA(LPCSTR lpszBaseUrl, LPCSTR lpszRelativeUrl, LPSTR lpszBuffer,
                         LPDWORD lpdwBufferLength, DWORD dwFlags) {
    if (!lpszBaseUrl || !lpszRelativeUrl || !lpdwBufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Give(Canonical(Escaped(lpszBaseUrl, dwFlags), Escaped(lpszRelativeUrl, dwFlags)), dwFlags,
                lpszBuffer, lpdwBufferLength);
}

BOOL InternetCanonicalizeUrlA(LPCSTR lpszUrl, LPSTR lpszBuffer, LPDWORD lpdwBufferLength, DWORD dwFlags) {
    if (!lpszUrl || !lpdwBufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Give(Canonical(Escaped(lpszUrl, dwFlags), std::nullopt), dwFlags, lpszBuffer, lpdwBufferLength);
}
