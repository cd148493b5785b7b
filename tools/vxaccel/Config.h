#pragma once

#include "tools/vxaccel/HttpFault.h"
#include "tools/vxaccel/LoginRule.h"
#include "tools/vxaccel/OriginAllowList.h"
#include "tools/vxaccel/Protocol.h"
#include "tools/vxaccel/ScramblePassword.h"
#include "tools/vxaccel/Script.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxaccel {

struct Account {
    std::string password; // plain; the client sends it scrambled
    LoginRules login;     // when given, replaces the server's rules for this user
};

// The server's settings, read from the `key = value` file described in docs/vxaccel.md.
struct Config {
    std::string listen = "127.0.0.1";
    // One listener per protocol; 0: the system picks the port.
    std::uint16_t port = 0; // HTTP
    std::uint16_t pop3Port = 0;
    std::uint16_t smtpPort = 0;
    bool authenticate = true;
    std::string scrambleKey{kDefaultScrambleKey};
    LoginRules login{LoginRule{}};
    // The mode of a channel whose first line names none, per listener.
    std::string defaultMode = "HTTP"; // HTTP
    std::string pop3DefaultMode = "POP3";
    std::string smtpDefaultMode = "SMTP";
    std::optional<std::uint32_t> trickleMs; // every link writes one byte at a time
    bool log = false;
    std::uint32_t loginTimeoutMs = 30'000;   // a link not logged in by then ends; 0: never
    std::uint32_t idleTimeoutMs = 1'800'000; // a link without traffic for so long ends; 0: never
    std::size_t sendQueueLimit = 1 << 20;    // bytes queued for a link beyond which its channels wait
    std::size_t maxChannels = 256;           // open at once on one link
    std::size_t maxLoginNames = 10000;       // user names outside the accounts whose logins are counted
    std::map<std::string, Account> accounts;
    std::map<std::string, Script> scripts;

    // HTTP.
    OriginAllowList allowOrigins = OriginAllowList::Loopback();
    std::uint32_t originConnectTimeoutMs = 10'000;
    std::size_t maxRequestBody = 64u << 20;     // decoded; a larger request is refused
    std::size_t compressLimit = 8u << 20;       // responses above it are streamed plain, not buffered
    std::size_t channelQueueLimit = 256u << 10; // bytes an HTTP channel holds before the origin waits
    std::size_t workers = 2;                    // threads that compress and decode bodies
    std::size_t handlerThreads = 4;             // threads that run the channels' handlers
    std::uint32_t linkKbps = 0;                 // the clients' link speed as the operator knows it; 0: slow
    std::vector<HttpFault> faults;              // in the file's order; the first that matches counts

    // Mail.
    OriginAllowList allowMailHosts = OriginAllowList::Loopback(); // the mail servers sessions may go to
    std::optional<std::uint64_t> mailDropAfter; // a fault: the link drops after so many bytes of a message

    std::uint16_t Port(Protocol protocol) const;
    const std::string& DefaultMode(Protocol protocol) const;
};

// Throw ConfigError whose message starts with the line number.
Config ParseConfig(std::string_view text);
Config LoadConfig(const std::string& path);

} // namespace vxaccel
