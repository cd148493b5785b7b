#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace vxaccel {

struct Config;
class HandlerFactory;
class Log;

// What every link of a server shares; the server outlives its links.
struct ServerContext {
    const Config& config;
    const Log& log;
    const HandlerFactory& handlers;
    std::function<void(std::uint64_t linkId)> linkEnded;
    // Logins so far per user name, which choose the login rule in turn.
    std::map<std::string, std::size_t> loginAttempts{};
};

} // namespace vxaccel
