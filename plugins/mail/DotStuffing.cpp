/*
 * Converts mail content to and from its dot-stuffed form, in which a line with a single dot ends
 * the message. Both classes keep their place in the line between calls, so the text may be cut
 * anywhere. Encode may be called repeatedly before Finish writes the end.
 */
#include "plugins/mail/DotStuffing.h"

namespace vxmail {

// Returns the bytes used; those after the end line are left to the caller. Once ended, it takes
// nothing more.
size_t DotDecoder::Decode(std::string_view wire, std::string& content) {
    size_t at = 0;
    while (at < wire.size() && m_state != State::Ended) {
        const char c = wire[at];
        switch (m_state) {
        case State::LineStart:
            if (c == '.') {
                m_state = State::Dot;
                ++at;
            } else {
                // The byte is not consumed, so Middle copies it, even a lone line feed.
                m_state = State::Middle;
            }
            break;
        case State::Middle: {
            const size_t newline = wire.find('\n', at);
            const size_t end = newline == std::string_view::npos ? wire.size() : newline + 1;
            content.append(wire.substr(at, end - at));
            at = end;
            if (newline != std::string_view::npos)
                m_state = State::LineStart;
            break;
        }
        case State::Dot:
            if (c == '\r') {
                m_state = State::DotCR;
                ++at;
            } else if (c == '\n') {
                m_state = State::Ended;
                ++at;
            } else {
                // For "..a" the second dot is read again in Middle, giving ".a".
                m_state = State::Middle; // the stuffed dot is dropped
            }
            break;
        case State::DotCR:
            if (c == '\n') {
                m_state = State::Ended;
                ++at;
            } else {
                content += '\r'; // ".\rX": a line ".\rX" with its dot removed
                m_state = State::Middle;
            }
            break;
        case State::Ended:
            break;
        }
    }
    return at;
}

void DotEncoder::Encode(std::string_view content, std::string& wire) {
    while (!content.empty()) {
        if (m_lineStart && content.front() == '.')
            wire += '.';
        const size_t newline = content.find('\n');
        const size_t end = newline == std::string_view::npos ? content.size() : newline + 1;
        wire.append(content.substr(0, end));
        content.remove_prefix(end);
        m_lineStart = newline != std::string_view::npos;
    }
}

void DotEncoder::Finish(std::string& wire) {
    // Content "abc" ends as "abc", CRLF, dot, CRLF; content already ending in a line feed gets no
    // extra line.
    if (!m_lineStart)
        wire += "\r\n";
    wire += ".\r\n";
    m_lineStart = true;
}

} // namespace vxmail
