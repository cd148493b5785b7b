#pragma once

#include "tools/vxaccel/tests/FieldList.h"

#include "tools/vxaccel/tests/WireClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The client's side of an HTTP channel, as the client's processor uses it: a request written on a
// channel, and the response read back up to the channel's close and taken apart by its framing.
namespace vxaccel::test {

struct HttpReply {
    int status = 0;
    FieldList fields;
    std::string body;    // unframed: the chunks joined, or the Content-Length's bytes
    bool whole = false;  // the framing ended where the bytes did (a last chunk, the full length)
    std::string channel; // every byte the channel carried

    std::optional<std::string> Field(std::string_view name) const { return FindField(fields, name); }
    bool Has(std::string_view name) const { return Field(name).has_value(); }
};

// Parses what a channel carried; a response without framing has its body up to the end.
HttpReply ParseReply(const std::string& bytes);

// Opens `channel` with the request (in packets of at most 65480 bytes).
void SendRequest(WireClient& client, std::uint32_t channel, std::string_view request);

// The data of `channel` up to the server's close of it; packets of other channels fail the test.
std::string ReadToClose(WireClient& client, std::uint32_t channel);

// Sends the request on a fresh channel 1 and reads its response.
HttpReply Exchange(WireClient& client, std::string_view request);

// A GET request as the client's processor writes it for `url`.
std::string Get(const std::string& url, std::string_view extraFields = {});

} // namespace vxaccel::test
