/*
 * Reads a mode line in two steps: the keyword selects a reader, the reader checks the arguments
 * and returns a maker, and the maker builds the handler once there is a channel. Because the
 * errors are raised in the first step, Check can test a line without a channel and Create refuses
 * the same lines. The readers keep the service pointers and a reference to the configuration, so
 * these must outlive the factory.
 */
#include "tools/vxaccel/HandlerFactory.h"

#include "tools/vxaccel/Config.h"
#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/EchoHandler.h"
#include "tools/vxaccel/HttpHandler.h"
#include "tools/vxaccel/MailRelayHandler.h"
#include "tools/vxaccel/ScriptHandler.h"

namespace vxaccel {

namespace {

// The arguments are taken and captured by value, so a maker keeps its own copies and can be called
// after the reader's locals are gone; each call builds a new handler from them.
template <typename Handler, typename... Arguments> auto MakerOf(Arguments... arguments) {
    return [=](Channel& channel) -> std::unique_ptr<ChannelHandler> {
        return std::make_unique<Handler>(channel, arguments...);
    };
}

} // namespace

namespace {

// A mail relay of the protocol: the session's first line names the mail server.
auto MailMode(const MailServices* mail, Protocol protocol) {
    return [mail, protocol](std::string_view arguments) {
        if (!arguments.empty()) {
            throw ConfigError(std::string(ProtocolName(protocol)) + " takes no argument");
        }
        if (!mail) {
            throw ConfigError(std::string(ProtocolName(protocol)) + " is not served here");
        }
        return HandlerFactory::Maker([mail, protocol](Channel& channel) -> std::unique_ptr<ChannelHandler> {
            return std::make_unique<MailRelayHandler>(channel, *mail, protocol);
        });
    };
}

} // namespace

HandlerFactory::HandlerFactory(const Config& config, const HttpServices* http, const MailServices* mail) {
    m_modes = {
        {"HTTP",
         [http](std::string_view arguments) {
             if (!arguments.empty()) {
                 throw ConfigError("HTTP takes no argument");
             }
             // Tested when a line is read, not when the factory is built, so a factory without
             // services still lists the keyword.
             if (!http) {
                 throw ConfigError("HTTP is not served here");
             }
             return Maker([http](Channel& channel) -> std::unique_ptr<ChannelHandler> {
                 return std::make_unique<HttpHandler>(channel, *http);
             });
         }},
        {"POP3", MailMode(mail, Protocol::Pop3)},
        {"SMTP", MailMode(mail, Protocol::Smtp)},
        {"ECHO",
         [](std::string_view arguments) {
             // No argument leaves the limit empty, which echoes without end; "ECHO 0" is a limit
             // of zero and closes at the start.
             std::optional<std::uint64_t> limit;
             if (!arguments.empty()) {
                 limit = text::ParseUnsigned(arguments, UINT64_MAX);
             }
             return Maker(MakerOf<EchoHandler>(limit));
         }},
        {"SCRIPT",
         [&config](std::string_view name) {
             // Looked up each time a line is read; the maker then holds a copy of the entry found.
             const auto it = config.scripts.find(std::string(name));
             if (it == config.scripts.end()) {
                 throw ConfigError("no script " + text::Quote(name));
             }
             return Maker(MakerOf<ScriptHandler>(it->second));
         }},
        {"DO",
         [](std::string_view steps) { return Maker(MakerOf<ScriptHandler>(ParseInlineScript(steps))); }},
    };
    for (const auto& mode : m_modes) {
        m_keywords.push_back(mode.keyword);
    }
}

void HandlerFactory::Check(std::string_view modeLine) const {
    Read(modeLine);
}

std::unique_ptr<ChannelHandler> HandlerFactory::Create(std::string_view modeLine, Channel& channel) const {
    return Read(modeLine)(channel);
}

HandlerFactory::Maker HandlerFactory::Read(std::string_view modeLine) const {
    // Both parts are views into modeLine, so a reader must convert or copy whatever its maker
    // keeps.
    const auto [keyword, arguments] = text::SplitWord(modeLine);
    for (const auto& mode : m_modes) {
        // Keywords compare exactly: "echo" is an unknown mode.
        if (mode.keyword == keyword) {
            return mode.read(arguments);
        }
    }
    throw ConfigError("unknown mode " + text::Quote(modeLine));
}

} // namespace vxaccel
