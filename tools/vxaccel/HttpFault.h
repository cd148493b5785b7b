#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxaccel {

// A misbehaviour of the HTTP answers for some paths, for the client's tests: the link dropped inside
// a packet, a response that stops, packets after the client's close. The counts are bytes of the
// response as it goes on the channel (head included).
struct HttpFault {
    std::string path; // the request's path without its query; a trailing '*' matches any continuation
    std::optional<std::uint64_t> dropAfter;  // drop N: the link ends inside a packet after N bytes
    std::optional<std::uint64_t> stallAfter; // stall N: nothing more after N bytes; the channel stays open
    std::optional<std::string> late;         // late TEXT: after the client's close, TEXT and a close anyway

    bool Matches(std::string_view requestPath) const;
};

// One line of a `[fault PATH]` section into `fault`; throws ConfigError.
void ParseHttpFaultLine(std::string_view line, HttpFault& fault);

} // namespace vxaccel
