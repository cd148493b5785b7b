// FindMimeFromData: a deterministic subset of the browsers' sniffing rules.
//  1. A signature at the start of the data that names a picture, a PDF or
//     an archive decides.
//  2. Otherwise a proposed type decides, unless it says nothing
//     ("text/plain", "application/octet-stream", "unknown/unknown", "*/*").
//  3. Otherwise data that begins (after blanks) with an HTML tag or a comment
//     is "text/html", "<?xml" is "text/xml".
//  4. Otherwise the URL's extension, by the MIME database
//     (HKCR\MIME\Database\Content Type\<type> "Extension") or a built-in table.
//  5. Otherwise a proposed type as it is; else data with control bytes other
//     than tab, line feed, form feed, carriage return and escape is
//     "application/octet-stream", and other data "text/plain".
#include "wininet/ascii_text.h"

#include <platform/code_pages.h>
#include <platform/registry.h>
#include <platform/urlmon.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Signature {
    std::string_view bytes; // '?' in mask positions matches any byte
    std::string_view mask;  // empty: every byte must match
    const char* type;
};

using namespace std::string_view_literals;

const Signature kSignatures[] = {
    {"GIF87a"sv, {}, "image/gif"},
    {"GIF89a"sv, {}, "image/gif"},
    {"\x89PNG\r\n\x1A\n"sv, {}, "image/png"},
    {"\xFF\xD8\xFF"sv, {}, "image/jpeg"},
    {"BM"sv, {}, "image/bmp"},
    {"RIFF\0\0\0\0WEBP"sv, "xxxx????xxxx"sv, "image/webp"},
    {"\0\0\1\0"sv, {}, "image/x-icon"},
    {"%PDF-"sv, {}, "application/pdf"},
    {"%!PS"sv, {}, "application/postscript"},
    {"PK\3\4"sv, {}, "application/x-zip-compressed"},
    {"\x1F\x8B\x08"sv, {}, "application/x-gzip"},
};

const char* const kHtmlStarts[] = {
    "<!doctype html", "<html", "<head",  "<body",  "<script", "<iframe", "<h1", "<div", "<font",
    "<table",         "<a",    "<style", "<title", "<b",      "<br",     "<p",  "<!--"};

const struct {
    const char* extension;
    const char* type;
} kExtensions[] = {
    {"htm", "text/html"},
    {"html", "text/html"},
    {"txt", "text/plain"},
    {"css", "text/css"},
    {"xml", "text/xml"},
    {"js", "application/x-javascript"},
    {"gif", "image/gif"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"bmp", "image/bmp"},
    {"pdf", "application/pdf"},
    {"zip", "application/x-zip-compressed"},
};

bool Matches(std::string_view data, const Signature& signature) {
    if (data.size() < signature.bytes.size())
        return false;
    for (size_t i = 0; i < signature.bytes.size(); ++i)
        if ((signature.mask.empty() || signature.mask[i] != '?') && data[i] != signature.bytes[i])
            return false;
    return true;
}

bool SaysNothing(std::string_view type) {
    for (std::string_view vague : {"text/plain", "application/octet-stream", "unknown/unknown", "*/*"})
        if (platform::EqualNoCase(type, vague))
            return true;
    return false;
}

std::optional<std::string> MarkupType(std::string_view data) {
    const size_t start = data.find_first_not_of(" \t\r\n\f");
    if (start == std::string_view::npos)
        return std::nullopt;
    data.remove_prefix(start);
    if (data.size() >= 5 && platform::EqualNoCase(data.substr(0, 5), "<?xml"))
        return "text/xml";
    for (std::string_view tag : kHtmlStarts) {
        if (data.size() < tag.size() || !platform::EqualNoCase(data.substr(0, tag.size()), tag))
            continue;
        // The tag's name must end here: "<a" is not "<abbr".
        if (tag == "<!--" || data.size() == tag.size() || std::strchr(" \t\r\n\f>/", data[tag.size()]))
            return "text/html";
    }
    return std::nullopt;
}

// The type whose MIME database entry names the extension.
std::optional<std::string> DatabaseType(std::string_view extension) {
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "MIME\\Database\\Content Type", 0, KEY_READ, &root) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::string> found;
    char name[256];
    for (DWORD i = 0; !found; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY type = nullptr;
        if (RegOpenKeyExA(root, name, 0, KEY_QUERY_VALUE, &type) != ERROR_SUCCESS)
            continue;
        char value[64] = {};
        DWORD kind = 0, size = sizeof value - 1;
        if (RegQueryValueExA(type, "Extension", nullptr, &kind, reinterpret_cast<BYTE*>(value), &size) ==
                ERROR_SUCCESS &&
            kind == REG_SZ &&
            platform::EqualNoCase(std::string_view(value).substr(value[0] == '.' ? 1 : 0), extension))
            found = name;
        RegCloseKey(type);
    }
    RegCloseKey(root);
    return found;
}

std::optional<std::string> UrlType(const std::string& url) {
    std::string_view path = url;
    path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    const std::string_view extension = path.substr(dot + 1);
    if (auto type = DatabaseType(extension))
        return type;
    for (const auto& known : kExtensions)
        if (platform::EqualNoCase(extension, known.extension))
            return known.type;
    return std::nullopt;
}

bool LooksBinary(std::string_view data) {
    return std::any_of(data.begin(), data.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r' && b != 0x1B;
    });
}

std::string Sniff(std::string_view data, const std::string& proposed, const std::string& url) {
    for (const Signature& signature : kSignatures)
        if (Matches(data, signature))
            return signature.type;
    if (!proposed.empty() && !SaysNothing(proposed))
        return proposed;
    if (auto markup = MarkupType(data))
        return *markup;
    if (auto byUrl = UrlType(url))
        return *byUrl;
    if (!proposed.empty())
        return proposed;
    return LooksBinary(data) ? "application/octet-stream" : "text/plain";
}

} // namespace

HRESULT FindMimeFromData(IUnknown*, LPCWSTR pwzUrl, LPVOID pBuffer, DWORD cbSize, LPCWSTR pwzMimeProposed,
                         DWORD, LPWSTR* ppwzMimeOut, DWORD) {
    if (!ppwzMimeOut)
        return E_INVALIDARG;
    *ppwzMimeOut = nullptr;
    const std::string_view data(static_cast<const char*>(pBuffer), pBuffer ? cbSize : 0);
    if (data.empty() && !pwzMimeProposed && !pwzUrl)
        return E_INVALIDARG;
    const std::string type =
        Sniff(data, pwzMimeProposed ? platform::NarrowText(pwzMimeProposed) : std::string(),
              pwzUrl ? platform::NarrowText(pwzUrl) : std::string());
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((type.size() + 1) * sizeof(WCHAR)));
    if (!out)
        return E_OUTOFMEMORY;
    std::copy(type.begin(), type.end(), out); // every type here is ASCII
    out[type.size()] = u'\0';
    *ppwzMimeOut = out;
    return S_OK;
}
