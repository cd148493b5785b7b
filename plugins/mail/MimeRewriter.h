#pragma once

// Streams one message (without dot-stuffing) through, handing each leaf part
// to a handler that may replace it. Everything the handler does not replace
// comes out byte for byte as it went in. Bounded: lines longer than
// kMaxLine, header blocks longer than kMaxHeaderBlock, parts longer than
// kMaxPart, multiparts nested deeper than kMaxDepth and encodings it cannot
// decode make the entity concerned pass through untouched.

#include "plugins/mail/HeaderBlock.h"
#include "plugins/mail/TransferEncoding.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxmail {

struct MimePart {
    const HeaderBlock& headers;
    std::string_view rawHeaders; // the header block with the empty line that ends it
    std::string_view rawBody;    // the encoded body without the line break that ends it
    TransferEncoding encoding;
    std::string mimeType; // lower case, empty when none
    std::string fileName; // empty when none
    unsigned index;       // 1 for the first part
};

// Returns the replacement entity (header block and encoded body, without a
// final line break), or nullopt to keep the part.
using PartHandler = std::function<std::optional<std::string>(const MimePart&)>;
using Output = std::function<void(std::string_view)>;

class MimeRewriter {
public:
    static constexpr size_t kMaxLine = 64 * 1024;
    static constexpr size_t kMaxHeaderBlock = 256 * 1024;
    static constexpr size_t kMaxPart = 64 * 1024 * 1024;
    static constexpr size_t kMaxDepth = 32;
    static constexpr size_t kMaxBoundary = 200;

    MimeRewriter(PartHandler handler, Output output);

    void Write(std::string_view content);
    // The end of the message: what is held goes out.
    void Finish();

private:
    enum class State { Headers, Leaf, Through };
    struct Delimiter {
        size_t level;
        bool close;
    };

    void OnLine(std::string_view line, bool complete);
    std::optional<Delimiter> MatchDelimiter(std::string_view line) const;
    void OnDelimiter(const Delimiter& delimiter, std::string_view line);
    void EndHeaders();
    void EndLeaf();
    void PassHeld();

    PartHandler m_handler;
    Output m_output;
    std::string m_line;
    bool m_lineStart = true;
    State m_state = State::Headers;
    std::vector<std::string> m_boundaries;
    std::string m_headers;
    std::string m_body;
    TransferEncoding m_encoding = TransferEncoding::Identity;
    unsigned m_parts = 0;
};

} // namespace vxmail
