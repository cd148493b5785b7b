#pragma once

namespace vxaccel {

struct Config;
class Log;

// What the mail channels of every link share; the server owns it and outlives the channels.
struct MailServices {
    const Config& config;
    // One line per relayed session for tests and people (docs/vxaccel.md, Statistics).
    const Log& stats;
};

} // namespace vxaccel
