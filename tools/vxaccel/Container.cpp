/*
 * Builds a container in one string: a zero-filled header, its fields stored at fixed offsets, then
 * the payload.
 */
#include "tools/vxaccel/Container.h"

#include "tools/vxaccel/Wire.h"

#include <limits>
#include <stdexcept>

namespace vxaccel {

std::string PackContainer(const ContainerHeader& header, std::string_view payload) {
    // Subtracting on the limit's side keeps the sum below from wrapping; the size field counts the
    // header too, so 100 payload bytes store 132.
    if (payload.size() > std::numeric_limits<std::uint32_t>::max() - kContainerHeaderSize) {
        throw std::length_error("a payload of " + std::to_string(payload.size()) +
                                " bytes is too large for a container");
    }
    std::string out(kContainerHeaderSize, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    out.replace(0, 4, "VLX2");
    wire::Store32(p + 4, static_cast<std::uint32_t>(kContainerHeaderSize + payload.size()));
    p[8] = 1; // version
    p[10] = static_cast<std::uint8_t>(kContainerHeaderSize);
    wire::Store32(p + 12, header.decodedSize);
    wire::Store32(p + 16, header.width);
    wire::Store32(p + 20, header.height);
    wire::Store32(p + 24, header.setting);
    wire::Store32(p + 28, header.codec);
    // Appended last, since growing the string may move the buffer p points into.
    out.append(payload);
    return out;
}

} // namespace vxaccel
