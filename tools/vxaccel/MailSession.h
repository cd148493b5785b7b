#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vxaccel {

// One relayed mail session, between the channel (the client's side, in the processors' framing) and
// the mail server: it follows the dialogue line by line to know which reply answers which command,
// and rewrites what crosses: message parts, and what a relay cannot carry. Throws MailRefusal when
// the session cannot go on; the relay then ends it.
class MailSession {
public:
    struct Output {
        std::function<void(std::string_view)> toServer;
        std::function<void(std::string_view)> toClient;
        // A diagnostic line (without the channel's name); never a credential.
        std::function<void(const std::string&)> log;
        // Bytes of a message that went on (to the server for SMTP, to the client for POP3).
        std::function<void(std::size_t)> messageBytes;
    };

    explicit MailSession(Output output) : m_output(std::move(output)) {}
    virtual ~MailSession() = default;

    virtual void FromClient(std::string_view bytes) = 0;
    virtual void FromServer(std::string_view bytes) = 0;
    // A line at `at` in `buffer` (with its LF), advancing `at`; nullopt when no whole line is there.
    // Throws MailRefusal when what is there cannot be a line of the dialogue (longer than the bound).
    static std::optional<std::string_view> NextLine(std::string_view buffer, std::size_t& at);
    // The first word of a line, upper case, and the rest (trimmed, without the line end).
    static std::string Verb(std::string_view line);
    static std::string_view Argument(std::string_view line);

    // A command line for the log: its verb (and the mechanism of AUTH), never its arguments, which
    // may be a password or an initial SASL response.
    static std::string LoggedCommand(std::string_view line);

    static constexpr std::size_t kMaxLine = 64 * 1024;

protected:
    // After a continuation of AUTH the client's next line is a SASL response (its credentials): relayed
    // here and logged only as such. Whether the line was one.
    bool RelaySaslResponse(std::string_view line, std::string_view protocol);

    Output m_output;
    bool m_saslResponseDue = false;
};

} // namespace vxaccel
