/*
 * Decodes incoming wire bytes, sends the content through the rewriter if there is one, and stuffs
 * the result again for the output. Call Feed with successive chunks until Ended.
 */
#include "plugins/mail/DottedMessage.h"

namespace vxmail {

DottedMessage::DottedMessage(PartHandler handler, Output output) : m_output(std::move(output)) {
    if (handler)
        m_rewriter = std::make_unique<MimeRewriter>(std::move(handler),
                                                    [this](std::string_view content) { Emit(content); });
}

size_t DottedMessage::Feed(std::string_view wire) {
    m_content.clear();
    const size_t consumed = m_decoder.Decode(wire, m_content);
    if (m_rewriter)
        m_rewriter->Write(m_content);
    else
        Emit(m_content);
    if (m_decoder.Ended()) {
        // The rewriter may still hold a part, which has to go out ahead of the terminator.
        if (m_rewriter)
            m_rewriter->Finish();
        m_wire.clear();
        m_encoder.Finish(m_wire);
        m_output(m_wire);
    }
    return consumed;
}

void DottedMessage::Emit(std::string_view content) {
    if (content.empty())
        return;
    m_wire.clear();
    m_encoder.Encode(content, m_wire);
    m_output(m_wire);
}

} // namespace vxmail
