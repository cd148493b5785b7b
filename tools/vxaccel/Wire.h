#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Packet framing of the channel protocol: a 28-byte header of seven little-endian 32-bit words
// (channel index, header size, 0, total size, 0, packet type, 0) followed by the body.
namespace vxaccel::wire {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kHeaderSize = 28;
// The client fills packets of 65536 - 28 bytes, so a body never exceeds this, in either direction.
inline constexpr std::size_t kMaxBody = 65480;
inline constexpr std::size_t kMaxPacket = kHeaderSize + kMaxBody;

// Packet types (word 5 of the header).
inline constexpr std::uint32_t kOpen = 0;
inline constexpr std::uint32_t kComposite = 2;
inline constexpr std::uint32_t kData = 3;
inline constexpr std::uint32_t kClose = 4;
inline constexpr std::uint32_t kAuthRequest = 6;
inline constexpr std::uint32_t kAuthReply = 7;
inline constexpr std::uint32_t kServerMessage = 9;

struct PacketHeader {
    std::uint32_t channel = 0;
    std::uint32_t headerSize = kHeaderSize;
    std::uint32_t reserved2 = 0;
    std::uint32_t size = kHeaderSize; // the whole packet, header included
    std::uint32_t reserved4 = 0;
    std::uint32_t type = kData;
    std::uint32_t reserved6 = 0;

    std::size_t BodySize() const { return size - kHeaderSize; }
};

std::uint32_t Load32(const std::uint8_t* p);
void Store32(std::uint8_t* p, std::uint32_t value);

PacketHeader DecodeHeader(const std::array<std::uint8_t, kHeaderSize>& bytes);
std::array<std::uint8_t, kHeaderSize> EncodeHeader(const PacketHeader& header);

// Why a header read from a client cannot start a packet, or nothing when it can.
std::optional<std::string> CheckHeader(const PacketHeader& header);

// A server packet: the words the client ignores carry 28, 0, 0, 0.
Bytes MakePacket(std::uint32_t channel, std::uint32_t type, std::span<const std::uint8_t> body);
Bytes MakeAuthReply(std::uint32_t status);
// The text is cut to what one packet holds.
Bytes MakeServerMessage(std::int32_t code, std::string_view text);

inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace vxaccel::wire
