#pragma once

#include "tools/vxaccel/HeaderFields.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vxaccel {

// The head of a request as the client's HTTP processor writes it on a channel: request line, field
// lines, blank line.
struct RequestHead {
    std::string method;
    std::string target;
    std::string version; // "HTTP/1.0" or "HTTP/1.1"
    HeaderFields fields;
};

// Bounds on what a request head may hold; a larger one is refused (431), never buffered.
inline constexpr std::size_t kMaxRequestHead = 65536;
inline constexpr std::size_t kMaxRequestFields = 256;

// Line ends before the request line, which a reader skips.
std::size_t LeadingLineEnds(std::string_view bytes);

// The size of the head at the start of `bytes`, through its blank line (CR LF or a bare LF), or 0 while
// it has not ended. `from` skips bytes already searched (a head that arrives in many pieces is then
// searched once, not once per piece); the line end before it is looked at again.
std::size_t HeadSize(std::string_view bytes, std::size_t from = 0);

// Reads a whole head (as HeadSize measured it). Throws HttpError: 400 for a malformed request line or
// field line (lone CR, NUL or other control characters, a name that is not a token, a fold before the
// first field), 505 for a version other than HTTP/1.0 and HTTP/1.1, 431 for too many fields. Folded
// lines are joined with one blank.
RequestHead ParseRequestHead(std::string_view head);

} // namespace vxaccel
