/*
 * Maps a MIME text to the internal type code by looking for known fragments in its lowered copy.
 * The rows are tried from the top, so their order is part of the result.
 */
#include "runtime/ContentTypeCode.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

namespace {

// The name must be lower case because only the incoming text is lowered; a capital letter here
// could not match.
struct ContentTypeRow {
    const char* pszName; // lower case
    int nType;
};

// In this order: the first row whose name occurs wins, so "text/html" comes
// before "text/".
constexpr ContentTypeRow kContentTypes[] = {
    {"image/gif", 3},     {"image/x-xbitmap", 1}, {"image/bmp", 1},   {"bitmap", 1},    {"image/pjpeg", 5},
    {"image/jpeg", 4},    {"image/jpg", 4},       {"image/x-png", 6}, {"image/png", 6}, {"image/tiff", 12},
    {"text/html", 8},     {"text/htm", 8},        {"text/plain", 7},  {"text/", 7},     {"postscript", 7},
    {"javascript", 7},    {"application/xml", 7}, {"powerpoint", 11}, {"msword", 9},    {"excel", 10},
    {"octet-stream", 13}, {"http_header", 14},    {"image/vjpg", 4},  {"pdf", 7},
};

} // namespace

int GetContentTypeCode(const char* pszMimeType) {
    if (!pszMimeType || !*pszMimeType)
        return 0;
    std::string lowered(pszMimeType);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A substring search lets parameters and prefixes pass: "Text/HTML; charset=utf-8" gives 8 and
    // "application/vnd.ms-excel" gives 10. "text/css" falls through to "text/" and gives 7.
    const auto row =
        std::find_if(std::begin(kContentTypes), std::end(kContentTypes),
                     [&](const ContentTypeRow& r) { return lowered.find(r.pszName) != std::string::npos; });
    return row == std::end(kContentTypes) ? 0 : row->nType;
}
