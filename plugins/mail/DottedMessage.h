#pragma once

// One dot-stuffed message in transit (SMTP DATA toward the server, a POP3
// multi-line response toward the client): decoded, optionally rewritten part
// by part, encoded again and written out as it goes.

#include "plugins/mail/DotStuffing.h"
#include "plugins/mail/MimeRewriter.h"

#include <memory>

namespace vxmail {

class DottedMessage {
public:
    // Without a handler the content passes through unchanged.
    DottedMessage(PartHandler handler, Output output);

    // Consumes wire bytes up to and including the terminator and returns how
    // many; once Ended(), the whole message and its terminator have gone out.
    size_t Feed(std::string_view wire);
    bool Ended() const { return m_decoder.Ended(); }

private:
    void Emit(std::string_view content);

    Output m_output;
    DotDecoder m_decoder;
    DotEncoder m_encoder;
    std::unique_ptr<MimeRewriter> m_rewriter;
    std::string m_content;
    std::string m_wire;
};

} // namespace vxmail
