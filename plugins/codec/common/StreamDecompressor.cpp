/*
 * Decodes the payload as it arrives and writes it on through a fixed buffer, so a large body needs
 * no buffer of its full size here. OnHeader opens the output before any payload comes, OnPayload
 * runs the decoder, and OnEnd accepts the result only if the stream ended at the announced size.
 */
#include "plugins/codec/common/StreamDecompressor.h"

#include "interfaces/VPEngineErrors.h"

#include <array>
#include <limits>

namespace vxcodec {

namespace {
constexpr size_t kPiece = 65536;
}

StreamDecompressor::StreamDecompressor(const VPENGINE_INITDATA& init, uint32_t codec)
    : Decompressor(codec),
      m_output(init, VPSTREAM_TYPE_DECOMPRESSED,
               VPSTREAM_MODE_DIRECT | VPSTREAM_MODE_DELAYED | VPSTREAM_MODE_STREAMING, true) {}

void StreamDecompressor::OnHeader(const BodyHeader& header) {
    if (header.decodedSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        Fail(VPENGINE_E_BADDATA);
    m_expected = header.decodedSize;
    m_output.Open(nullptr);
}

void StreamDecompressor::OnPayload(std::span<const uint8_t> data) {
    std::array<uint8_t, kPiece> piece;
    // A decoder may hold output back: it is called until it takes no more
    // input and fills less than a piece.
    for (;;) {
        // Catches data that arrives in a later call, after the stream ended; the check after
        // Inflate catches it within the same call.
        if (m_done)
            Fail(VPENGINE_E_BADDATA); // bytes after the end of the stream
        const Step step = Inflate(data, piece);
        data = data.subspan(step.consumed);
        m_produced += step.produced;
        // Checked before writing, so the output never receives more than was announced.
        if (m_produced > m_expected)
            Fail(VPENGINE_E_BADDATA);
        m_output.Write({piece.data(), step.produced});
        m_done = step.ended;
        if (m_done) {
            if (!data.empty())
                Fail(VPENGINE_E_BADDATA);
            return;
        }
        // A full piece of 65536 bytes may mean more output is waiting, so the decoder is called
        // again even without input.
        if (data.empty() && step.produced < piece.size())
            return;
        if (step.consumed == 0 && step.produced == 0)
            Fail(VPENGINE_E_BADDATA); // no progress
    }
}

void StreamDecompressor::OnEnd() {
    // An empty payload ends up here too, since OnPayload never ran.
    if (!m_done)
        Fail(VPENGINE_E_NOTENOUGHDATA);
    if (m_produced != m_expected)
        Fail(VPENGINE_E_BADDATA);
    m_output.Finish();
}

} // namespace vxcodec
