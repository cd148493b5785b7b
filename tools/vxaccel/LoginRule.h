#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxaccel {

// How the server answers a login request: check the account's password, reply a fixed status,
// never reply, end the link without a reply, or send a server message instead of the reply.
struct LoginRule {
    enum class Kind { Check, Status, Silent, Close, Message };

    Kind kind = Kind::Check;
    std::uint32_t status = 1; // Status
    std::int32_t code = 0;    // Message
    std::string text;         // Message
};

// Successive logins of one user name follow the rules in turn; the last one then stays.
using LoginRules = std::vector<LoginRule>;

// Rules separated by ';', each "check", a status number, "silent", "close" or "message CODE [TEXT]".
// Throws ConfigError.
LoginRules ParseLoginRules(std::string_view value);

} // namespace vxaccel
