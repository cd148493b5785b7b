#include "plugins/codec/image/Picture.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/EngineError.h"

#include <array>
#include <bit>

namespace vxcodec {

namespace {

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kRgb = 0, kBitFields = 3;

uint32_t Get32(std::span<const uint8_t> d, size_t at) {
    if (at + 4 > d.size())
        Fail(VPENGINE_E_BADDATA);
    return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
           static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

uint16_t Get16(std::span<const uint8_t> d, size_t at) {
    if (at + 2 > d.size())
        Fail(VPENGINE_E_BADDATA);
    return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}

// One colour channel of a packed pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (mask) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    uint8_t Of(uint32_t pixel) const {
        return max ? static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max) : 0;
    }
};

} // namespace

// Windows bitmaps with the 40-byte (or a longer) information header: 1, 4 and
// 8 bits per pixel with a colour table, 16, 24 and 32 bits, uncompressed or
// with bit-field masks, bottom-up or top-down.
Picture DecodeBmp(std::span<const uint8_t> file) {
    const uint32_t dataOffset = Get32(file, 10);
    const uint32_t infoSize = Get32(file, kFileHeader);
    if (infoSize < 40)
        Fail(VPENGINE_E_UNSUPPORTED);
    const auto width = static_cast<int32_t>(Get32(file, 18));
    const auto rawHeight = static_cast<int32_t>(Get32(file, 22));
    const uint16_t bits = Get16(file, 28);
    const uint32_t compression = Get32(file, 30);
    const uint32_t colorsUsed = Get32(file, 46);
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    CheckPictureSize(static_cast<uint64_t>(std::max(width, 0)),
                     static_cast<uint64_t>(std::max<int64_t>(height, 0)));

    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    if (!(paletted || bits == 16 || bits == 24 || bits == 32) ||
        !(compression == kRgb || (compression == kBitFields && (bits == 16 || bits == 32))))
        Fail(VPENGINE_E_UNSUPPORTED);

    std::array<uint8_t, 256 * 3> palette{};
    if (paletted) {
        const uint64_t entries = colorsUsed ? std::min<uint64_t>(colorsUsed, 1u << bits) : (1u << bits);
        const uint64_t table = kFileHeader + static_cast<uint64_t>(infoSize);
        if (table + entries * 4 > file.size())
            Fail(VPENGINE_E_BADDATA);
        for (uint64_t i = 0; i < entries; ++i) {
            palette[i * 3] = file[table + i * 4 + 2];
            palette[i * 3 + 1] = file[table + i * 4 + 1];
            palette[i * 3 + 2] = file[table + i * 4];
        }
    }
    uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    if (bits == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (compression == kBitFields)
        for (int i = 0; i < 3; ++i)
            masks[i] = Get32(file, kFileHeader + 40 + 4 * static_cast<size_t>(i));
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    const uint64_t stride = (static_cast<uint64_t>(bits) * static_cast<uint64_t>(width) + 31) / 32 * 4;
    if (dataOffset > file.size() || stride * static_cast<uint64_t>(height) > file.size() - dataOffset)
        Fail(VPENGINE_E_BADDATA);

    Picture picture;
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint64_t sourceRow = topDown ? y : picture.height - 1 - y;
        const uint8_t* row = file.data() + dataOffset + sourceRow * stride;
        uint8_t* out = &picture.rgb[static_cast<size_t>(y) * picture.width * 3];
        for (uint32_t x = 0; x < picture.width; ++x, out += 3) {
            if (paletted) {
                const uint32_t bitAt = x * bits;
                const uint32_t index = (row[bitAt / 8] >> (8 - bits - bitAt % 8)) & ((1u << bits) - 1);
                out[0] = palette[index * 3], out[1] = palette[index * 3 + 1], out[2] = palette[index * 3 + 2];
            } else if (bits == 24 && compression == kRgb) {
                out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3];
            } else {
                const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
                const uint32_t pixel = bits == 16 ? static_cast<uint32_t>(p[0] | p[1] << 8)
                                                  : static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
                                                        static_cast<uint32_t>(p[3]) << 24;
                out[0] = red.Of(pixel), out[1] = green.Of(pixel), out[2] = blue.Of(pixel);
            }
        }
    }
    return picture;
}

} // namespace vxcodec
