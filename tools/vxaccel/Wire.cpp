/*
 * Turns packet headers into bytes and back, checks headers read from a client and builds whole
 * packets. Both header directions go through Load32 and Store32, so the byte order does not depend
 * on the host. CheckHeader has to pass before BodySize() is used, since that subtraction wraps for
 * a size below 28. The message builders lay out a body and hand it to MakePacket on channel 0.
 */
#include "tools/vxaccel/Wire.h"

#include <algorithm>

namespace vxaccel::wire {

std::uint32_t Load32(const std::uint8_t* p) {
    // Each byte is widened first: a plain uint8_t would promote to signed int, and a top byte of
    // 0x80 or more would reach the sign bit.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

void Store32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

PacketHeader DecodeHeader(const std::array<std::uint8_t, kHeaderSize>& bytes) {
    const std::uint8_t* p = bytes.data();
    return {Load32(p),      Load32(p + 4),  Load32(p + 8), Load32(p + 12),
            Load32(p + 16), Load32(p + 20), Load32(p + 24)};
}

std::array<std::uint8_t, kHeaderSize> EncodeHeader(const PacketHeader& header) {
    std::array<std::uint8_t, kHeaderSize> bytes{};
    // Wire order, which has to stay the member order of PacketHeader: DecodeHeader fills the
    // struct by position.
    const std::uint32_t words[] = {header.channel,   header.headerSize, header.reserved2, header.size,
                                   header.reserved4, header.type,       header.reserved6};
    for (std::size_t i = 0; i < std::size(words); ++i) {
        Store32(bytes.data() + 4 * i, words[i]);
    }
    return bytes;
}

std::optional<std::string> CheckHeader(const PacketHeader& header) {
    if (header.headerSize != kHeaderSize) {
        return "header size " + std::to_string(header.headerSize);
    }
    if (header.size < kHeaderSize) {
        return "total size " + std::to_string(header.size) + " below the header";
    }
    if (header.size > kMaxPacket) {
        return "total size " + std::to_string(header.size) + " above " + std::to_string(kMaxPacket);
    }
    return std::nullopt;
}

Bytes MakePacket(std::uint32_t channel, std::uint32_t type, std::span<const std::uint8_t> body) {
    PacketHeader header;
    header.channel = channel;
    header.type = type;
    header.size = static_cast<std::uint32_t>(kHeaderSize + body.size());
    const auto head = EncodeHeader(header);
    // Filled as it is made: a body of 64 KB is not zeroed first.
    Bytes packet;
    packet.reserve(kHeaderSize + body.size());
    packet.assign(head.begin(), head.end());
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

Bytes MakeAuthReply(std::uint32_t status) {
    std::uint8_t body[4];
    Store32(body, status);
    return MakePacket(0, kAuthReply, body);
}

Bytes MakeServerMessage(std::int32_t code, std::string_view text) {
    // Code and length take 8 bytes, so at most 65480 - 8 = 65472 bytes of text remain. Cutting
    // before the length is stored keeps the two in agreement.
    text = text.substr(0, std::min(text.size(), kMaxBody - 8));
    Bytes body(8);
    Store32(body.data(), static_cast<std::uint32_t>(code));
    Store32(body.data() + 4, static_cast<std::uint32_t>(text.size()));
    body.insert(body.end(), text.begin(), text.end());
    return MakePacket(0, kServerMessage, body);
}

} // namespace vxaccel::wire
