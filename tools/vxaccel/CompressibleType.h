#pragma once

#include <string_view>

namespace vxaccel {

// Whether a Content-Type names text that deflate shrinks well: text/*, scripts, JSON, XML and the
// types built on them (SVG among them). Pictures and other binary bodies pass unchanged.
bool IsCompressibleType(std::string_view contentType);

} // namespace vxaccel
