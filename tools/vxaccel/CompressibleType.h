#pragma once

#include <string_view>

namespace vxaccel {

// Whether a Content-Type names text that deflate shrinks well and that the client decodes: a media
// type containing "text/", "javascript" or "application/xml". The client's tunnel sends a response
// through its decoder only when its own table of types knows the Content-Type (those three among
// them), and hands any other body to the browser as it came; a container there would reach the
// browser undecoded. So JSON, SVG and the other "+json" and "+xml" types go plain, like pictures.
bool IsCompressibleType(std::string_view contentType);

// Whether a Content-Type names a picture the server may recompress into codec 2: JPEG, PNG or GIF
// (the client's table of types sends those through its decoder).
bool IsPictureType(std::string_view contentType);

} // namespace vxaccel
