#pragma once

#include "tools/vxaccel/LoginCounter.h"

#include <cstdint>
#include <functional>

namespace vxaccel {

struct Config;
class HandlerFactory;
class HandlerLoops;
class Log;

// What every link of a server shares; the server outlives its links.
struct ServerContext {
    const Config& config;
    const Log& log;
    const Log& stats; // one line per link and per HTTP request
    const HandlerFactory& handlers;
    HandlerLoops& loops; // where the links' channels run
    std::function<void(std::uint64_t linkId)> linkEnded;
    LoginCounter logins;
};

} // namespace vxaccel
