#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vxaccel {

// The body of a login request: user name and password, each a 32-bit length, the bytes and one 0 byte.
// The password is the scrambled form that the client stores and sends.
struct LoginRequest {
    std::string user;
    std::string password;
};

// Nothing when the lengths do not add up to the body exactly or a terminator is missing.
std::optional<LoginRequest> ParseLoginRequest(std::span<const std::uint8_t> body);

} // namespace vxaccel
