/*
 * Splits content into lines and runs them through a state machine: Headers collects a header
 * block, Leaf collects a body, and Through writes lines straight out. m_boundaries is the stack of
 * open multiparts, outermost first; a line matching one of them ends the current part. Held text
 * leaves through the handler's replacement or through PassHeld. Write accepts chunks cut anywhere,
 * and Finish must follow the last one to release what is held.
 */
#include "plugins/mail/MimeRewriter.h"

#include "plugins/mail/Text.h"

namespace vxmail {

MimeRewriter::MimeRewriter(PartHandler handler, Output output)
    : m_handler(std::move(handler)), m_output(std::move(output)) {}

void MimeRewriter::Write(std::string_view content) {
    while (!content.empty()) {
        // A waiting m_line is shorter than kMaxLine, so room is at least 1 and each round makes
        // progress.
        const size_t room = kMaxLine - m_line.size();
        const size_t newline = content.substr(0, room).find('\n');
        if (newline != std::string_view::npos) {
            m_line.append(content.substr(0, newline + 1));
            content.remove_prefix(newline + 1);
            OnLine(m_line, true);
            m_line.clear();
        } else if (content.size() >= room) {
            m_line.append(content.substr(0, room));
            content.remove_prefix(room);
            // A line of 70000 bytes arrives as a fragment of 65536 and a remainder of 4464.
            OnLine(m_line, false); // a fragment of an overlong line
            m_line.clear();
        } else {
            m_line.append(content);
            return;
        }
    }
}

void MimeRewriter::Finish() {
    if (!m_line.empty()) {
        // The last line has no line break and counts as incomplete: in Leaf it joins the body, in
        // Headers it makes OnLine release the block.
        OnLine(m_line, false);
        m_line.clear();
    }
    if (m_state == State::Leaf)
        EndLeaf();
    else if (m_state == State::Headers)
        PassHeld();
    m_state = State::Through;
    m_boundaries.clear();
}

void MimeRewriter::OnLine(std::string_view line, bool complete) {
    // Remembers whether this text begins a line. The tail of an overlong line may happen to start
    // with "--" and must not be taken for a delimiter.
    const bool lineStart = m_lineStart;
    m_lineStart = complete;
    if (lineStart && complete) {
        if (const auto delimiter = MatchDelimiter(line)) {
            if (m_state == State::Leaf)
                EndLeaf();
            else if (m_state == State::Headers)
                PassHeld(); // a part cut short inside its header block
            OnDelimiter(*delimiter, line);
            return;
        }
    }
    switch (m_state) {
    case State::Through:
        m_output(line);
        return;
    case State::Headers:
        m_headers.append(line);
        // An incomplete line or an oversized block gives up on this entity: it streams through,
        // without reaching the handler, until the next delimiter.
        if (!complete || m_headers.size() > kMaxHeaderBlock) {
            PassHeld();
            m_state = State::Through;
        } else if (Trim(line).empty()) {
            EndHeaders();
        }
        return;
    case State::Leaf:
        m_body.append(line);
        if (m_body.size() > kMaxPart) {
            PassHeld();
            m_state = State::Through;
        }
        return;
    }
}

std::optional<MimeRewriter::Delimiter> MimeRewriter::MatchDelimiter(std::string_view line) const {
    if (!line.starts_with("--"))
        return std::nullopt;
    line.remove_prefix(2);
    // Searches from the innermost multipart outwards, so an outer delimiter also ends inner
    // multiparts that were never closed. Text after the boundary must be blank: with boundary
    // "ab", the line "--abc" does not match.
    for (size_t level = m_boundaries.size(); level-- > 0;) {
        const std::string& boundary = m_boundaries[level];
        if (!line.starts_with(boundary))
            continue;
        std::string_view rest = line.substr(boundary.size());
        const bool close = rest.starts_with("--");
        if (close)
            rest.remove_prefix(2);
        if (Trim(rest).empty())
            return Delimiter{level, close};
    }
    return std::nullopt;
}

void MimeRewriter::OnDelimiter(const Delimiter& delimiter, std::string_view line) {
    m_output(line);
    // With three levels open, a delimiter of level 1 keeps levels 0 and 1, while its closing form
    // keeps just level 0.
    m_boundaries.resize(delimiter.close ? delimiter.level : delimiter.level + 1);
    m_state = delimiter.close ? State::Through : State::Headers; // the epilogue passes through
}

void MimeRewriter::EndHeaders() {
    const HeaderBlock headers(m_headers);
    const std::string boundary = headers.Boundary();
    if (headers.MimeType().starts_with("multipart/") && !boundary.empty() &&
        boundary.size() <= kMaxBoundary && m_boundaries.size() < kMaxDepth) {
        // PassHeld clears m_headers, into which the fields of headers point. boundary is a copy
        // and can still be used afterwards.
        PassHeld();
        m_boundaries.push_back(boundary);
        m_state = State::Through; // the preamble
        return;
    }
    const auto encoding = ParseTransferEncoding(headers.TransferEncodingName());
    if (!encoding || !m_handler) {
        PassHeld();
        m_state = State::Through;
        return;
    }
    m_encoding = *encoding;
    m_state = State::Leaf;
}

void MimeRewriter::EndLeaf() {
    // The line break before a delimiter belongs to the delimiter, not to the part. The handler
    // does not see it, and it is written back after a replacement.
    const std::string_view lineBreak = LineBreakOf(m_body);
    const std::string_view body = std::string_view(m_body).substr(0, m_body.size() - lineBreak.size());
    const HeaderBlock headers(m_headers);
    const MimePart part{headers,  m_headers, body, m_encoding, headers.MimeType(), headers.FileName(),
                        ++m_parts};
    // The part refers to m_headers and m_body, so they are cleared only after the handler has
    // returned.
    if (auto replacement = m_handler(part)) {
        m_output(*replacement);
        m_output(lineBreak);
        m_headers.clear();
        m_body.clear();
    } else {
        PassHeld();
    }
    m_state = State::Through;
}

// Writes the headers before the body and empties both, so nothing goes out twice. The state is
// left to the caller.
void MimeRewriter::PassHeld() {
    m_output(m_headers);
    m_output(m_body);
    m_headers.clear();
    m_body.clear();
}

} // namespace vxmail
