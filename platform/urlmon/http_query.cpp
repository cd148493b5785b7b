/*
 * Turns one query number into text taken from a parsed response head and hands it over in the form
 * the option's flags ask for. AnswerHttpQuery masks off the flags, lets Value find the text,
 * converts it to a number or a time if asked, and ends in Give, which alone writes the caller's
 * buffer and *size.
 */
#include "urlmon/http_query.h"

#include <platform/errors.h>
#include <platform/wininet.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <string>

namespace platform {

namespace {

const struct {
    DWORD query;
    const char* field;
} kFields[] = {
    {HTTP_QUERY_CONTENT_TYPE, "Content-Type"},
    {HTTP_QUERY_CONTENT_TRANSFER_ENCODING, "Content-Transfer-Encoding"},
    {HTTP_QUERY_CONTENT_LENGTH, "Content-Length"},
    {HTTP_QUERY_CONTENT_LANGUAGE, "Content-Language"},
    {HTTP_QUERY_ALLOW, "Allow"},
    {HTTP_QUERY_DATE, "Date"},
    {HTTP_QUERY_EXPIRES, "Expires"},
    {HTTP_QUERY_LAST_MODIFIED, "Last-Modified"},
    {HTTP_QUERY_CONTENT_ENCODING, "Content-Encoding"},
    {HTTP_QUERY_LOCATION, "Location"},
    {HTTP_QUERY_ACCEPT_RANGES, "Accept-Ranges"},
    {HTTP_QUERY_SET_COOKIE, "Set-Cookie"},
    {HTTP_QUERY_CONTENT_DISPOSITION, "Content-Disposition"},
};

std::optional<std::string> Value(const ResponseHead& head, DWORD query) {
    switch (query) {
    case HTTP_QUERY_STATUS_CODE:
        // Status 0 counts as absent, so the query ends in S_FALSE and not in the text "0".
        return head.Status() ? std::optional(std::to_string(head.Status())) : std::nullopt;
    case HTTP_QUERY_STATUS_TEXT:
        return head.StatusText();
    case HTTP_QUERY_VERSION:
        return head.Version();
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        return head.Text();
    case HTTP_QUERY_RAW_HEADERS: { // each line ends in a NUL, the last in two
        std::string text = head.Text();
        std::string raw;
        // The text ends in an extra CRLF, and the +2 stops the loop before that blank line. With
        // "HTTP/1.1 200 OK" and "A: b" it has 25 characters: start goes 0, 17, 23 and ends there.
        // The last line's second NUL is the terminator that c_str() adds.
        for (size_t start = 0; start + 2 < text.size();) {
            const size_t end = text.find("\r\n", start);
            raw += text.substr(start, end - start) + '\0';
            start = end + 2;
        }
        return raw;
    }
    default:
        for (const auto& known : kFields)
            if (known.query == query)
                return head.Field(known.field);
        return std::nullopt;
    }
}

HRESULT Give(const void* data, DWORD bytes, DWORD reported, LPVOID buffer, DWORD* size) {
    // For text the two lengths differ: "200" needs 4 bytes with its NUL, but leaves 3 in *size on
    // success.
    if (!buffer || *size < bytes) {
        *size = bytes;
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, data, bytes);
    *size = reported;
    return S_OK;
}

} // namespace

HRESULT AnswerHttpQuery(const ResponseHead& head, DWORD option, LPVOID buffer, DWORD* size, DWORD* flags) {
    if (!size)
        return E_INVALIDARG;
    const std::optional<std::string> value = Value(head, option & HTTP_QUERY_HEADER_MASK);
    if (!value)
        return S_FALSE;
    if (flags)
        *flags = 0;
    if (option & HTTP_QUERY_FLAG_NUMBER) {
        DWORD number = 0;
        const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
        // The whole text must be one unsigned number of 32 bits: "12 bytes", "-1" and "5000000000"
        // all give S_FALSE.
        if (error != std::errc() || end != value->data() + value->size())
            return S_FALSE;
        return Give(&number, sizeof number, sizeof number, buffer, size);
    }
    if (option & HTTP_QUERY_FLAG_SYSTEMTIME) {
        SYSTEMTIME time;
        if (!InternetTimeToSystemTimeA(value->c_str(), &time, 0))
            return S_FALSE;
        return Give(&time, sizeof time, sizeof time, buffer, size);
    }
    return Give(value->c_str(), static_cast<DWORD>(value->size() + 1), static_cast<DWORD>(value->size()),
                buffer, size);
}

} // namespace platform
