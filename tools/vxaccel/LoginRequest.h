#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vxaccel {

// The body of a login request: user name and password, each a 32-bit length, the bytes and one 0 byte.
// The password is the scrambled form that the client stores and sends.
// A longer user name is refused without a look at the rules: no real account has one, and the server
// keeps the names it is given.
inline constexpr std::size_t kMaxUserName = 1024;

struct LoginRequest {
    std::string user;
    std::string password;
};

// Nothing when the lengths do not add up to the body exactly or a terminator is missing.
std::optional<LoginRequest> ParseLoginRequest(std::span<const std::uint8_t> body);

} // namespace vxaccel
