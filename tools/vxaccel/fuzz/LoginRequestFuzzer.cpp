// The first packet of a link on any input: its header is checked before anything is allocated from
// it, and a login request that decodes is exactly the layout it was read from. The user name then
// goes into log lines quoted, which must read back and stay on one line.
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/LoginRequest.h"
#include "tools/vxaccel/ScramblePassword.h"
#include "tools/vxaccel/Wire.h"

#include <algorithm>
#include <cstdlib>

using namespace vxaccel;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

wire::Bytes Encode(const LoginRequest& request) {
    wire::Bytes body;
    for (const std::string* text : {&request.user, &request.password}) {
        std::uint8_t length[4];
        wire::Store32(length, static_cast<std::uint32_t>(text->size()));
        body.insert(body.end(), length, length + 4);
        body.insert(body.end(), text->begin(), text->end());
        body.push_back(0);
    }
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < wire::kHeaderSize) {
        return 0;
    }
    std::array<std::uint8_t, wire::kHeaderSize> head;
    std::copy(data, data + wire::kHeaderSize, head.begin());
    const wire::PacketHeader header = wire::DecodeHeader(head);
    Require(wire::EncodeHeader(header) == head);
    if (wire::CheckHeader(header)) {
        return 0;
    }
    Require(header.BodySize() <= wire::kMaxBody);
    const std::span<const std::uint8_t> body(data + wire::kHeaderSize,
                                             std::min(size - wire::kHeaderSize, header.BodySize()));
    const auto request = ParseLoginRequest(body);
    if (!request) {
        return 0;
    }
    const wire::Bytes again = Encode(*request);
    Require(std::equal(again.begin(), again.end(), body.begin(), body.end()));

    const std::string quoted = text::Quote(request->user);
    Require(std::all_of(quoted.begin(), quoted.end(), [](char c) { return c >= 0x20 && c < 0x7f; }));
    Require(text::Unescape(std::string_view(quoted).substr(1, quoted.size() - 2)) == request->user);

    // Scrambling gives no zero byte, so only a form without one is the scrambling of its plain text;
    // a zero byte stands for its key byte.
    const std::string plain = ScramblePassword(request->password, kDefaultScrambleKey);
    Require(PasswordMatches(request->password, plain, kDefaultScrambleKey));
    if (request->password.find('\0') == std::string::npos) {
        Require(ScramblePassword(plain, kDefaultScrambleKey) == request->password);
    }
    return 0;
}
