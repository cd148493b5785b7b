#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vxaccel {

// How the server answers a login request: check the account's password, reply a fixed status,
// never reply, or send a server message instead of the reply.
struct LoginRule {
    enum class Kind { Check, Status, Silent, Message };

    Kind kind = Kind::Check;
    std::uint32_t status = 1; // Status
    std::int32_t code = 0;    // Message
    std::string text;         // Message
};

// "check", a status number, "silent", or "message CODE [TEXT]". Throws ConfigError.
LoginRule ParseLoginRule(std::string_view value);

} // namespace vxaccel
