#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vxaccel {

// The 32-byte header that every compressed body of the client's engines starts with: magic "VLX2",
// body size, version 1, header size 32, decoded size, width, height, the engine's setting and the
// codec number, little-endian.
struct ContainerHeader {
    std::uint32_t decodedSize = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t setting = 0; // the compression level, or the picture quality
    std::uint32_t codec = 0;
};

inline constexpr std::size_t kContainerHeaderSize = 32;

// The header and the payload; throws std::length_error when the body's size does not fit 32 bits.
std::string PackContainer(const ContainerHeader& header, std::string_view payload);

} // namespace vxaccel
