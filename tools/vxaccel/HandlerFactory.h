#pragma once

#include "tools/vxaccel/ChannelHandler.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxaccel {

class Channel;
struct Config;
struct HttpServices;
struct MailServices;

// Turns a channel's mode line ("HTTP", "POP3", "SMTP", "ECHO", "ECHO 100", "SCRIPT name", "DO step;
// step") into its handler. Each mode is a keyword with a reader of its arguments; a new kind of channel
// is one more entry. Without HTTP or mail services (in tools that only read mode lines) those modes
// are refused.
class HandlerFactory {
public:
    explicit HandlerFactory(const Config& config, const HttpServices* http = nullptr,
                            const MailServices* mail = nullptr);

    const std::vector<std::string>& Keywords() const { return m_keywords; }

    // Throw ConfigError for an unknown mode or bad arguments.
    void Check(std::string_view modeLine) const;
    std::unique_ptr<ChannelHandler> Create(std::string_view modeLine, Channel& channel) const;

    using Maker = std::function<std::unique_ptr<ChannelHandler>(Channel&)>;

private:
    struct Mode {
        std::string keyword;
        std::function<Maker(std::string_view arguments)> read;
    };

    Maker Read(std::string_view modeLine) const;

    std::vector<Mode> m_modes;
    std::vector<std::string> m_keywords;
};

} // namespace vxaccel
