#pragma once

// The dot-stuffing of SMTP DATA and POP3 multi-line responses. The decoder
// removes the leading dot of every line that has one and stops after the
// terminating "." line (".\r\n", or ".\n" from sloppy peers); the encoder
// doubles every leading dot, so that nothing a peer sent can end a message
// early on the other side.

#include <string>
#include <string_view>

namespace vxmail {

class DotDecoder {
public:
    // Appends the content of wire to content and returns the bytes consumed:
    // all of them, or fewer when the terminator ends the message.
    size_t Decode(std::string_view wire, std::string& content);
    bool Ended() const { return m_state == State::Ended; }

private:
    enum class State { LineStart, Middle, Dot, DotCR, Ended };
    State m_state = State::LineStart;
};

class DotEncoder {
public:
    void Encode(std::string_view content, std::string& wire);
    // The terminator, after a line break when the content did not end with one.
    void Finish(std::string& wire);

private:
    bool m_lineStart = true;
};

} // namespace vxmail
