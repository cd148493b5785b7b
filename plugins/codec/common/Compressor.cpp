/*
 * Gathers the input in memory, encodes it when the end arrives, and sends header and payload to
 * the output channel. The header goes out first but holds the encoded size, so nothing can be sent
 * before Finish.
 */
#include "plugins/codec/common/Compressor.h"

#include "interfaces/VPEngineErrors.h"

#include <limits>

namespace vxcodec {

namespace {
constexpr size_t kMaxBody = std::numeric_limits<uint32_t>::max();
}

Compressor::Compressor(const VPENGINE_INITDATA& init, uint32_t codec)
    : m_codec(codec),
      m_output(init, VPSTREAM_TYPE_COMPRESSED, VPSTREAM_MODE_DIRECT | VPSTREAM_MODE_DELAYED, true) {}

void Compressor::Write(std::span<const uint8_t> data) {
    if (m_input.size() + data.size() > kMaxBody)
        Fail(VPENGINE_E_UNSUPPORTED);
    m_input.insert(m_input.end(), data.begin(), data.end());
}

void Compressor::Finish() {
    const Encoded encoded = Encode(std::move(m_input));
    // The header counts in bodySize too, so the payload may have at most 4294967295 - 32 =
    // 4294967263 bytes.
    if (encoded.payload.size() > kMaxBody - kHeaderSize)
        Fail(VPENGINE_E_UNSUPPORTED);
    BodyHeader header;
    header.bodySize = static_cast<uint32_t>(kHeaderSize + encoded.payload.size());
    header.decodedSize = encoded.decodedSize;
    header.width = encoded.width;
    header.height = encoded.height;
    header.parameter = encoded.parameter;
    header.codec = m_codec;
    m_output.Open(nullptr);
    m_output.Write(PackHeader(header));
    m_output.Finish(encoded.payload);
}

} // namespace vxcodec
