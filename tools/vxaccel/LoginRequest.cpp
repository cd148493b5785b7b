/*
 * Splits a login body into two texts by consuming a span from the front, and yields nothing at the
 * first mismatch.
 */
#include "tools/vxaccel/LoginRequest.h"

#include "tools/vxaccel/Wire.h"

namespace vxaccel {

namespace {

// Reads one length-prefixed, 0-terminated text at the front of `rest` and moves past it.
std::optional<std::string> TakeText(std::span<const std::uint8_t>& rest) {
    if (rest.size() < 4) {
        return std::nullopt;
    }
    const std::uint32_t length = wire::Load32(rest.data());
    rest = rest.subspan(4);
    // The length must stay below what is left so that the terminator fits: 3 needs at least 4
    // bytes. This also keeps the index within the span.
    if (length >= rest.size() || rest[length] != 0) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(rest.data()), length);
    rest = rest.subspan(length + 1);
    return text;
}

} // namespace

std::optional<LoginRequest> ParseLoginRequest(std::span<const std::uint8_t> body) {
    auto user = TakeText(body);
    if (!user) {
        return std::nullopt;
    }
    auto password = TakeText(body);
    // Bytes after the password make the whole body invalid.
    if (!password || !body.empty()) {
        return std::nullopt;
    }
    return LoginRequest{std::move(*user), std::move(*password)};
}

} // namespace vxaccel
