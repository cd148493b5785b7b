/*
 * Writes and reads the little-endian header in front of a compressed payload. PackHeader fills it
 * in one go; HeaderReader gathers bytes over as many Feed calls as it takes, first searching for
 * the magic, then waiting for the rest, then parsing once. Both directions rely on the same
 * offsets, so a change in PackHeader needs the same change in Parse.
 */
#include "plugins/codec/common/BodyHeader.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/EngineError.h"

#include <algorithm>
#include <cstring>

namespace vxcodec {

namespace {

constexpr uint8_t kMagic[4] = {'V', 'L', 'X', '2'};

// Shifting makes the byte order independent of the machine: 0x01020304 is stored as 04 03 02 01.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

std::array<uint8_t, kHeaderSize> PackHeader(const BodyHeader& header) {
    std::array<uint8_t, kHeaderSize> out{};
    std::memcpy(out.data(), kMagic, 4);
    Put32(&out[4], header.bodySize);
    Put16(&out[8], kFormatVersion);
    Put16(&out[10], static_cast<uint16_t>(kHeaderSize));
    Put32(&out[12], header.decodedSize);
    Put32(&out[16], header.width);
    Put32(&out[20], header.height);
    Put32(&out[24], header.parameter);
    Put32(&out[28], header.codec);
    return out;
}

size_t HeaderReader::Feed(std::span<const uint8_t> data, uint32_t expectedCodec) {
    size_t taken = 0;
    // Stops at the header's last byte, so the rest of data is payload left to the caller. Once the
    // header is complete, a call takes nothing.
    while (!m_header && taken < data.size()) {
        m_buffer.push_back(data[taken++]);
        const size_t n = m_buffer.size();
        if (!m_magicAt) {
            // Looking at the last four bytes each time finds a magic split between two calls. It
            // may start at offset 19 at the latest, which makes n 23; without a match by then the
            // body is rejected.
            if (n >= 4 && std::memcmp(&m_buffer[n - 4], kMagic, 4) == 0)
                m_magicAt = n - 4;
            else if (n >= kMaxMagicOffset + 4)
                Fail(VPENGINE_E_BADDATA);
            continue;
        }
        if (n == *m_magicAt + kHeaderSize) {
            m_header = Parse(expectedCodec);
            if (!m_header)
                Fail(VPENGINE_E_BADDATA);
        }
    }
    return taken;
}

std::optional<BodyHeader> HeaderReader::Parse(uint32_t expectedCodec) const {
    const uint8_t* p = &m_buffer[*m_magicAt];
    BodyHeader header;
    header.bodySize = Get32(p + 4);
    header.decodedSize = Get32(p + 12);
    header.width = Get32(p + 16);
    header.height = Get32(p + 20);
    header.parameter = Get32(p + 24);
    header.codec = Get32(p + 28);
    // bodySize includes the header; a value under 32 would make the caller's subtraction of
    // kHeaderSize wrap around.
    if (Get16(p + 8) != kFormatVersion || Get16(p + 10) != kHeaderSize || header.bodySize < kHeaderSize ||
        header.codec != expectedCodec)
        return std::nullopt;
    return header;
}

} // namespace vxcodec
