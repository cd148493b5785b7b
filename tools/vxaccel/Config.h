#pragma once

#include "tools/vxaccel/LoginRule.h"
#include "tools/vxaccel/ScramblePassword.h"
#include "tools/vxaccel/Script.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vxaccel {

struct Account {
    std::string password; // plain; the client sends it scrambled
    LoginRules login;     // when given, replaces the server's rules for this user
};

// The server's settings, read from the `key = value` file described in docs/vxaccel.md.
struct Config {
    std::string listen = "127.0.0.1";
    std::uint16_t port = 0; // 0: the system picks one
    bool authenticate = true;
    std::string scrambleKey{kDefaultScrambleKey};
    LoginRules login{LoginRule{}};
    std::string defaultMode = "ECHO";       // mode of a channel whose first line names none
    std::optional<std::uint32_t> trickleMs; // every link writes one byte at a time
    bool log = false;
    std::uint32_t loginTimeoutMs = 30'000;   // a link not logged in by then ends; 0: never
    std::uint32_t idleTimeoutMs = 1'800'000; // a link without traffic for so long ends; 0: never
    std::size_t sendQueueLimit = 1 << 20;    // bytes queued for a link beyond which its channels wait
    std::size_t maxChannels = 256;           // open at once on one link
    std::size_t maxLoginNames = 10000;       // user names outside the accounts whose logins are counted
    std::map<std::string, Account> accounts;
    std::map<std::string, Script> scripts;
};

// Throw ConfigError whose message starts with the line number.
Config ParseConfig(std::string_view text);
Config LoadConfig(const std::string& path);

} // namespace vxaccel
