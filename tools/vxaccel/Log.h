#pragma once

#include "tools/vxaccel/ConfigText.h"

#include <functional>
#include <sstream>
#include <string>
#include <utility>

namespace vxaccel {

// The diagnostic lines of the server (logins, channel opens and closes, faults, link ends), handed
// to a sink: stderr in the program, a collector in tests. Without a sink nothing is formatted.
// Passwords never reach it. Parts that come from clients are quoted with text::Quote; whatever
// else slips through, a line holds printable ASCII only, so every event stays one line.
class Log {
public:
    using Sink = std::function<void(const std::string&)>;

    Log() = default;
    explicit Log(Sink sink) : m_sink(std::move(sink)) {}

    template <typename... Parts> void Write(const Parts&... parts) const {
        if (!m_sink) {
            return;
        }
        std::ostringstream line;
        (line << ... << parts);
        m_sink(text::EscapeUnprintable(line.str()));
    }

private:
    Sink m_sink;
};

} // namespace vxaccel
