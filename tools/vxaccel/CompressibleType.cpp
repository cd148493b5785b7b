/*
 * Sorts Content-Type values by media type alone: text is recognized by a fragment anywhere in the
 * type, pictures only by the full name.
 */
#include "tools/vxaccel/CompressibleType.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/HeaderFields.h"

#include <algorithm>

namespace vxaccel {

namespace {

// Each also names a type the client decodes, wherever it occurs in the Content-Type.
constexpr std::string_view kDecodedText[] = {"text/", "javascript", "application/xml"};

constexpr std::string_view kPictures[] = {"image/jpeg", "image/pjpeg", "image/jpg",
                                          "image/png",  "image/x-png", "image/gif"};

std::string MediaType(std::string_view contentType) {
    // Parameters are cut off before comparing, so "Text/HTML; charset=utf-8" becomes "text/html".
    // Without a semicolon, find returns npos and substr keeps the whole value.
    return Lowercase(text::Trim(contentType.substr(0, contentType.find(';'))));
}

} // namespace

bool IsCompressibleType(std::string_view contentType) {
    const std::string type = MediaType(contentType);
    // A fragment is enough, so "application/x-javascript" matches through "javascript".
    return std::any_of(std::begin(kDecodedText), std::end(kDecodedText),
                       [&](std::string_view text) { return type.find(text) != std::string::npos; });
}

bool IsPictureType(std::string_view contentType) {
    const std::string type = MediaType(contentType);
    return std::find(std::begin(kPictures), std::end(kPictures), type) != std::end(kPictures);
}

} // namespace vxaccel
