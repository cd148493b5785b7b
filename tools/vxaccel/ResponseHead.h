#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vxaccel {

struct OriginResponse;

// How a response's body is framed on the channel. The client's processor reads every one of them;
// the channel's close never ends a body, so a body cut short shows as such.
struct BodyFraming {
    enum class Kind {
        Length,       // Content-Length: `length`
        Chunked,      // Transfer-Encoding: chunked (a streamed body of unknown size)
        None,         // no body and no length (a response to HEAD, 204)
        OriginLength, // no body; the origin's Content-Length kept as a field (304)
    };
    Kind kind = Kind::Length;
    std::uint64_t length = 0;
};

// The head the client gets for an origin's response: "HTTP/1.1", the origin's status and reason,
// its end-to-end fields in their order (hop-by-hop fields and those the Connection field names left
// out, the length replaced by the framing), and the blank line.
std::string ResponseHead(const OriginResponse& response, BodyFraming framing);

// A whole answer of the server's own: status, a plain-text body saying why, and any extra field lines
// (each ending in CR LF).
std::string ErrorResponse(int status, std::string_view why, std::string_view extraFields = {});

// The standard reason phrase, or "Error".
std::string_view ReasonPhrase(int status);

} // namespace vxaccel
