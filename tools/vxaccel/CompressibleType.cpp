#include "tools/vxaccel/CompressibleType.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/HeaderFields.h"

#include <algorithm>

namespace vxaccel {

namespace {

// Each also names a type the client decodes, wherever it occurs in the Content-Type.
constexpr std::string_view kDecodedText[] = {"text/", "javascript", "application/xml"};

} // namespace

bool IsCompressibleType(std::string_view contentType) {
    const std::string type = Lowercase(text::Trim(contentType.substr(0, contentType.find(';'))));
    return std::any_of(std::begin(kDecodedText), std::end(kDecodedText),
                       [&](std::string_view text) { return type.find(text) != std::string::npos; });
}

} // namespace vxaccel
