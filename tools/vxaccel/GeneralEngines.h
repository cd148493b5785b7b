#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The lossless engines a text body may go in: codec 1 (deflate, tools/vxaccel/Codec1.h), codec 3
// (brotli) and codec 4 (Zstandard, with the frame's checksum), each one stream of the whole plain
// body after the container header, whose setting field holds the level used.
namespace vxaccel::general {

inline constexpr std::uint32_t kDeflate = 1;
inline constexpr std::uint32_t kBrotli = 3;
inline constexpr std::uint32_t kZstd = 4;

struct EngineChoice {
    std::uint32_t codec = kDeflate;
    int level = 9;
};

// The container; throws codec1::CodecError when the engine fails or the body is too large.
std::string Encode(std::string_view plain, EngineChoice engine);

} // namespace vxaccel::general
