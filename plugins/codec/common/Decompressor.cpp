/*
 * Splits the incoming body into header and payload, however the input is cut, and counts the
 * payload down against the announced size.
 */
#include "plugins/codec/common/Decompressor.h"

#include "interfaces/VPEngineErrors.h"

namespace vxcodec {

void Decompressor::Write(std::span<const uint8_t> data) {
    if (!m_header.Complete()) {
        data = data.subspan(m_header.Feed(data, m_codec));
        if (!m_header.Complete())
            return;
        // A bodySize of 132 leaves 100 payload bytes to come. Feed has already refused values
        // under 32.
        m_payloadLeft = m_header.Header().bodySize - kHeaderSize;
        OnHeader(m_header.Header());
    }
    if (data.size() > m_payloadLeft)
        Fail(VPENGINE_E_BADDATA); // more than the header announced
    m_payloadLeft -= data.size();
    if (!data.empty())
        OnPayload(data);
}

void Decompressor::Finish() {
    if (!m_header.Complete() || m_payloadLeft != 0)
        Fail(VPENGINE_E_NOTENOUGHDATA);
    OnEnd();
}

} // namespace vxcodec
