#pragma once

// HTTP dates in the three forms of HTTP/1.1 (RFC 1123, RFC 850, asctime).

#include <optional>
#include <string>

namespace vxhttp {

// Seconds since 1970 when the text is an HTTP date that fits in an int and is
// not before 1970.
std::optional<int> ParseHttpDate(const std::string& text);

} // namespace vxhttp
