/*
 * Holds the line-level helpers for a mail dialogue: cutting whole lines from a buffer, naming a
 * line's command, and relaying a SASL response without logging its text.
 */
#include "tools/vxaccel/MailSession.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/MailHostLine.h"

#include <cctype>

namespace vxaccel {

std::optional<std::string_view> MailSession::NextLine(std::string_view buffer, std::size_t& at) {
    const std::size_t newline = buffer.find('\n', at);
    if (newline == std::string_view::npos) {
        // The caller keeps at within the buffer, or this subtraction wraps. An unfinished line of
        // exactly 65536 bytes still waits; one byte more throws.
        if (buffer.size() - at > kMaxLine) {
            throw MailRefusal("a line longer than " + std::to_string(kMaxLine) + " bytes");
        }
        return std::nullopt;
    }
    const std::string_view line = buffer.substr(at, newline + 1 - at);
    at = newline + 1;
    return line;
}

std::string MailSession::Verb(std::string_view line) {
    std::string verb(text::SplitWord(text::Trim(line)).first);
    for (char& c : verb) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return verb;
}

std::string_view MailSession::Argument(std::string_view line) {
    return text::SplitWord(text::Trim(line)).second;
}

bool MailSession::RelaySaslResponse(std::string_view line, std::string_view protocol) {
    if (!m_saslResponseDue) {
        return false;
    }
    // Cleared before relaying, so each continuation covers one line and the next is read as a
    // command again.
    m_saslResponseDue = false;
    m_output.log(std::string(protocol) + " SASL response");
    m_output.toServer(line);
    return true;
}

std::string MailSession::LoggedCommand(std::string_view line) {
    const std::string verb = Verb(line);
    if (verb == "AUTH") {
        return verb + " " + std::string(text::SplitWord(Argument(line)).first);
    }
    return verb;
}

} // namespace vxaccel
