// InternetCrackUrlA: the parts of a URL into the caller's buffers, or as
// pointers into the caller's text.
#include "wininet/ascii_text.h"
#include "wininet/text_out.h"
#include "wininet/url_split.h"

#include <platform/errors.h>
#include <platform/wininet.h>

#include <cstring>

namespace {

using platform::UrlParts;

// One row of the scheme table: the name to compare, the value reported in nScheme, and the port
// reported when the URL gives none.
struct KnownScheme {
    const char* name;
    INTERNET_SCHEME scheme;
    INTERNET_PORT port;
};

// Schemes without a usual port carry INTERNET_INVALID_PORT_NUMBER, so "mailto:a@b" cracks
// successfully with that value in nPort.
constexpr KnownScheme kSchemes[] = {
    {"http", INTERNET_SCHEME_HTTP, INTERNET_DEFAULT_HTTP_PORT},
    {"https", INTERNET_SCHEME_HTTPS, INTERNET_DEFAULT_HTTPS_PORT},
    {"ftp", INTERNET_SCHEME_FTP, INTERNET_DEFAULT_FTP_PORT},
    {"gopher", INTERNET_SCHEME_GOPHER, INTERNET_DEFAULT_GOPHER_PORT},
    {"file", INTERNET_SCHEME_FILE, INTERNET_INVALID_PORT_NUMBER},
    {"news", INTERNET_SCHEME_NEWS, INTERNET_INVALID_PORT_NUMBER},
    {"mailto", INTERNET_SCHEME_MAILTO, INTERNET_INVALID_PORT_NUMBER},
    {"socks", INTERNET_SCHEME_SOCKS, INTERNET_INVALID_PORT_NUMBER},
    {"javascript", INTERNET_SCHEME_JAVASCRIPT, INTERNET_INVALID_PORT_NUMBER},
    {"vbscript", INTERNET_SCHEME_VBSCRIPT, INTERNET_INVALID_PORT_NUMBER},
    {"res", INTERNET_SCHEME_RES, INTERNET_INVALID_PORT_NUMBER},
};

// The result points into the static table, so it stays valid. Null means a scheme that is not
// listed, which is no error: the caller then reports INTERNET_SCHEME_UNKNOWN.
const KnownScheme* FindScheme(std::string_view name) {
    for (const KnownScheme& known : kSchemes)
        if (platform::EqualNoCase(name, known.name))
            return &known;
    return nullptr;
}

// Decimal digits of at most 65535; an empty port means the default.
bool ReadPort(std::string_view digits, INTERNET_PORT defaultPort, INTERNET_PORT* port) {
    if (digits.empty()) {
        *port = defaultPort;
        return true;
    }
    // The limit of 65535 is what lets the cast below lose nothing: "65535" is stored as it is,
    // while "65536" fails the crack.
    const std::optional<unsigned> value = platform::PortNumber(digits);
    if (!value)
        return false;
    *port = static_cast<INTERNET_PORT>(*value);
    return true;
}

// One part by the rule of its pointer and length (see URL_COMPONENTSA).
BOOL GivePart(std::string_view part, bool decode, LPSTR* text, DWORD* length) {
    // A length of zero means the part was not asked for: both tests then fail, and the fields are
    // left as they were.
    if (*text && *length) {
        const std::string value = decode ? platform::DecodeEscapes(part) : std::string(part);
        return platform::CopyTextOut(value, *text, length);
    }
    if (!*text && *length) {
        // Decoded text would exist only in a temporary string, so there is nothing in the caller's
        // URL to point at.
        if (decode) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The caller's text: const only in the declaration of the call.
        *text = const_cast<LPSTR>(part.data());
        *length = static_cast<DWORD>(part.size());
    }
    return TRUE;
}

} // namespace

BOOL InternetCrackUrlA(LPCSTR lpszUrl, DWORD dwUrlLength, DWORD dwFlags, LPURL_COMPONENTSA lpUrlComponents) {
    // The caller must set dwStructSize before the call, as well as the pointer and length fields
    // that choose how each part is returned.
    if (!lpszUrl || !lpUrlComponents || lpUrlComponents->dwStructSize != sizeof(URL_COMPONENTSA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A length of zero means the text runs to its terminator. Nothing is copied here, so pointers
    // handed out by GivePart are good only while the caller keeps the URL, and the parts they name
    // end by length, not by a null.
    const std::string_view url(lpszUrl, dwUrlLength ? dwUrlLength : std::strlen(lpszUrl));
    const std::optional<UrlParts> parts = platform::SplitUrl(url);
    if (!parts) {
        SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return FALSE;
    }
    const KnownScheme* known = FindScheme(parts->scheme);
    URL_COMPONENTSA& out = *lpUrlComponents;
    out.nScheme = known ? known->scheme : INTERNET_SCHEME_UNKNOWN;
    // A bad port stops the call before the text parts are given, although nScheme is already
    // written.
    if (!ReadPort(parts->port, known ? known->port : INTERNET_INVALID_PORT_NUMBER, &out.nPort)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
    }
    const bool decode = (dwFlags & (ICU_DECODE | ICU_ESCAPE)) != 0;
    // Every part is given even when one does not fit, so that one call
    // reports every size needed.
    BOOL all = TRUE;
    // Scheme and host are passed without decoding, so they can be asked for as pointers even when
    // the flags ask for decoding.
    all &= GivePart(parts->scheme, false, &out.lpszScheme, &out.dwSchemeLength);
    all &= GivePart(parts->host, false, &out.lpszHostName, &out.dwHostNameLength);
    all &= GivePart(parts->user, decode, &out.lpszUserName, &out.dwUserNameLength);
    all &= GivePart(parts->password, decode, &out.lpszPassword, &out.dwPasswordLength);
    all &= GivePart(parts->path, decode, &out.lpszUrlPath, &out.dwUrlPathLength);
    all &= GivePart(parts->extra, decode, &out.lpszExtraInfo, &out.dwExtraInfoLength);
    return all;
}
