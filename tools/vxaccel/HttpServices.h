#pragma once

namespace vxaccel {

struct Config;
class Log;
class WorkerPool;

// What the HTTP channels of every link share; the server owns it all and outlives the channels'
// use of it.
struct HttpServices {
    const Config& config;
    WorkerPool& workers;
    // One line per request for tests and people (docs/vxaccel.md, Statistics).
    const Log& stats;
};

} // namespace vxaccel
