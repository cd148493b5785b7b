/*
 * Wraps a plain body as one zlib stream behind a fixed header, and unwraps it again. Encode
 * deflates the whole body in memory and leaves the header to PackContainer. Decode runs the other
 * way: it finds the magic, checks the header against the bytes at hand, and only then allocates
 * and inflates. IsContainer makes the same header checks but answers false where Decode throws,
 * and does not look at the payload. Header offsets count from the magic, not from the start of the
 * body.
 */
#include "tools/vxaccel/Codec1.h"

#include "tools/vxaccel/Container.h"
#include "tools/vxaccel/Wire.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vxaccel::codec1 {

namespace {

constexpr std::string_view kMagic = "VLX2";
constexpr std::uint16_t kVersion = 1;

struct Header {
    std::uint32_t bodySize;
    std::uint16_t version;
    std::uint16_t headerSize;
    std::uint32_t decodedSize;
    std::uint32_t codec;
};

std::uint32_t Load32(std::string_view bytes, std::size_t offset) {
    return wire::Load32(reinterpret_cast<const std::uint8_t*>(bytes.data() + offset));
}

std::uint16_t Load16(std::string_view bytes, std::size_t offset) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + offset);
    // Low byte first: the bytes 01 00 give 1.
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The header at the start of `container` (at least kHeaderSize bytes).
Header ReadHeader(std::string_view container) {
    return {Load32(container, 4), Load16(container, 8), Load16(container, 10), Load32(container, 12),
            Load32(container, 28)};
}

// The body size counts the header as well, so an announced size under 32 contradicts itself.
bool IsOurs(const Header& header) {
    return header.version == kVersion && header.headerSize == kHeaderSize && header.codec == kCodecNumber &&
           header.bodySize >= kHeaderSize;
}

} // namespace

std::string Encode(std::string_view plain, int level) {
    // The plain size has to fit the header's 32-bit field. Testing it first matters because the
    // casts below could cut a larger number short without notice.
    if (plain.size() > std::numeric_limits<std::uint32_t>::max() - compressBound(0) - kHeaderSize) {
        throw CodecError("a body of " + std::to_string(plain.size()) + " bytes is too large for a container");
    }
    // Goes in as the room available and comes back from compress2 as the bytes written.
    // compressBound gives the worst case for this input, so even data that does not shrink fits;
    // the resize below drops the unused tail.
    uLongf payloadSize = compressBound(static_cast<uLong>(plain.size()));
    std::string payload(payloadSize, '\0');
    const int result =
        compress2(reinterpret_cast<Bytef*>(payload.data()), &payloadSize,
                  reinterpret_cast<const Bytef*>(plain.data()), static_cast<uLong>(plain.size()), level);
    if (result != Z_OK) {
        throw CodecError("deflate failed: " + std::to_string(result));
    }
    payload.resize(payloadSize);
    return PackContainer(
        {static_cast<std::uint32_t>(plain.size()), 0, 0, static_cast<std::uint32_t>(level), kCodecNumber},
        payload);
}

std::optional<std::size_t> FindMagic(std::string_view body) {
    // The window is 19 + 4 = 23 bytes: a magic at offset 19 fills bytes 19 to 22 and is found, one
    // at offset 20 is cut off and is not.
    const std::size_t at = body.substr(0, kMaxMagicOffset + kMagic.size()).find(kMagic);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return at;
}

bool IsContainer(std::string_view body) {
    const auto at = FindMagic(body);
    // The magic was found inside the body, so the subtraction cannot wrap below zero.
    if (!at || body.size() - *at < kHeaderSize) {
        return false;
    }
    const std::string_view container = body.substr(*at);
    const Header header = ReadHeader(container);
    return IsOurs(header) && header.bodySize == container.size();
}

std::string Decode(std::string_view body, std::size_t maxDecoded) {
    const auto at = FindMagic(body);
    if (!at) {
        throw CodecError("no container magic");
    }
    const std::string_view container = body.substr(*at);
    if (container.size() < kHeaderSize) {
        throw CodecError("the container ends inside its header");
    }
    const Header header = ReadHeader(container);
    if (!IsOurs(header)) {
        throw CodecError("not a codec 1 container of version 1");
    }
    if (container.size() < header.bodySize) {
        throw CodecError("the container ends after " + std::to_string(container.size()) + " of " +
                         std::to_string(header.bodySize) + " bytes");
    }
    if (container.size() > header.bodySize) {
        throw CodecError("the container is longer than its announced " + std::to_string(header.bodySize) +
                         " bytes");
    }
    // Checked before the buffer is made, so the announced size alone cannot cause an allocation
    // beyond the caller's limit.
    if (header.decodedSize > maxDecoded) {
        throw CodecError("the decoded size " + std::to_string(header.decodedSize) +
                         " is above the limit of " + std::to_string(maxDecoded));
    }
    // One byte of room beyond the announced size, so a payload that decodes to more shows as such.
    std::string plain(static_cast<std::size_t>(header.decodedSize) + 1, '\0');
    uLongf decoded = static_cast<uLongf>(plain.size());
    uLong consumed = static_cast<uLong>(container.size() - kHeaderSize);
    const int result = uncompress2(reinterpret_cast<Bytef*>(plain.data()), &decoded,
                                   reinterpret_cast<const Bytef*>(container.data() + kHeaderSize), &consumed);
    // With 10 bytes announced the buffer holds 11. A payload of 11 bytes passes here and fails the
    // size comparison below; one of 12 or more runs out of room and fails here.
    if (result != Z_OK) {
        throw CodecError("the payload does not decode (zlib " + std::to_string(result) + ")");
    }
    // zlib stops at the end of its stream and reports success even when more input follows, so
    // leftover bytes show only in the consumed count.
    if (consumed != container.size() - kHeaderSize) {
        throw CodecError("bytes follow the end of the payload");
    }
    if (decoded != header.decodedSize) {
        throw CodecError("the payload decodes to " + std::to_string(decoded) + " bytes, not the announced " +
                         std::to_string(header.decodedSize));
    }
    plain.resize(decoded);
    return plain;
}

} // namespace vxaccel::codec1
