#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The compressed-body container of the general engine, codec 1: a 32-byte header (magic "VLX2",
// body size, version 1, header size 32, decoded size, width and height 0, deflate level, codec
// number 1) and one zlib stream of the whole plain body. Written here from the format's description,
// apart from the client's engines, so that each side checks the other.
namespace vxaccel::codec1 {

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::uint32_t kCodecNumber = 1;
inline constexpr int kLevel = 9;
// A reader finds the magic at any of these offsets and ignores what is in front of it.
inline constexpr std::size_t kMaxMagicOffset = 19;

// A container that cannot be read: the message says why.
struct CodecError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Encode(std::string_view plain, int level = kLevel);

// Where the magic begins within the first bytes of `body`, as the client's reader looks for it.
std::optional<std::size_t> FindMagic(std::string_view body);

// Whether `body` is a whole container: a header of this codec at the magic, announcing exactly the
// bytes that follow it.
bool IsContainer(std::string_view body);

// The plain bytes of a container; throws CodecError for another version, header size or codec, a
// body that is cut short or too long, a payload that does not decode to the announced size, or a
// decoded size above `maxDecoded`.
std::string Decode(std::string_view body, std::size_t maxDecoded);

} // namespace vxaccel::codec1
