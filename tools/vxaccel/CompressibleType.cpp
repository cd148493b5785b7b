#include "tools/vxaccel/CompressibleType.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/HeaderFields.h"

#include <algorithm>

namespace vxaccel {

namespace {

constexpr std::string_view kTextTypes[] = {
    "application/javascript", "application/x-javascript", "application/ecmascript",
    "application/json",       "application/xml",          "application/xhtml+xml",
};

} // namespace

bool IsCompressibleType(std::string_view contentType) {
    const std::string type = Lowercase(text::Trim(contentType.substr(0, contentType.find(';'))));
    if (type.starts_with("text/") || type.ends_with("+json") || type.ends_with("+xml")) {
        return true;
    }
    return std::any_of(std::begin(kTextTypes), std::end(kTextTypes),
                       [&](std::string_view text) { return type == text; });
}

} // namespace vxaccel
