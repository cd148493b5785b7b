#pragma once

// The compressed-body header that both reference engines write (see
// docs/codec-formats.md): 32 bytes, little-endian, the magic "VLX2" first and
// the codec number 28 bytes after it, as the codec adapter finds it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vxcodec {

inline constexpr size_t kHeaderSize = 32;
inline constexpr uint16_t kFormatVersion = 1;
// A reader looks for the magic at these offsets, as the adapter does.
inline constexpr size_t kMaxMagicOffset = 19;

struct BodyHeader {
    uint32_t bodySize = 0;    // header and payload
    uint32_t decodedSize = 0; // plain bytes, or the "BM" image of a picture
    uint32_t width = 0;       // pictures only
    uint32_t height = 0;
    uint32_t parameter = 0; // the engine's setting: compression level or picture quality
    uint32_t codec = 0;
};

std::array<uint8_t, kHeaderSize> PackHeader(const BodyHeader& header);

// Collects the bytes in front of the payload and parses the header there.
class HeaderReader {
public:
    // Takes bytes until the header is complete; returns how many it took.
    // Fails with VPENGINE_E_BADDATA for a malformed header or a codec number
    // other than the one expected.
    size_t Feed(std::span<const uint8_t> data, uint32_t expectedCodec);
    bool Complete() const { return m_header.has_value(); }
    const BodyHeader& Header() const { return *m_header; }
    // Bytes taken so far, the prefix before the magic included.
    size_t Consumed() const { return m_buffer.size(); }

private:
    std::optional<BodyHeader> Parse(uint32_t expectedCodec) const;

    std::vector<uint8_t> m_buffer;
    std::optional<size_t> m_magicAt;
    std::optional<BodyHeader> m_header;
};

} // namespace vxcodec
