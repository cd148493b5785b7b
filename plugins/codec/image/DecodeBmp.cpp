/*
 * Reads a Windows bitmap into a top-down picture of red-green-blue bytes. The header fields are
 * read and checked first, then the colour table or the channel masks are set up. Run-length coded
 * data goes through DecodeRle; everything else passes one size check for the whole pixel area and
 * is then converted row by row. Data that is cut short or contradicts itself ends in
 * VPENGINE_E_BADDATA, and header forms not handled here in VPENGINE_E_UNSUPPORTED.
 */
#include "plugins/codec/image/Picture.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/EngineError.h"

#include <array>
#include <bit>
#include <cstring>

namespace vxcodec {

namespace {

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// Reads a little-endian value and fails if the four bytes do not all lie inside the data, so
// header reads need no length check of their own.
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
    // A zero mask leaves max at 0, which makes Of return 0 instead of dividing by zero. Mask
    // 0x7C00 gives shift 10 and max 31, so a field value of 16 becomes 16 * 255 / 31 = 131.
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

// Blends with white, where adding 127 rounds to the nearest value: colour 100 at alpha 51 gives
// (5100 + 52020 + 127) / 255 = 224.
uint8_t OnWhite(uint8_t colour, uint8_t alpha) {
    return static_cast<uint8_t>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Run-length coded rows (8 or 4 bits a pixel), bottom-up. Pixels the runs
// skip stay white, as a browser shows them on a white page; a run past the
// row's end is cut. Data that ends without the end-of-bitmap mark ends the
// picture there.
void DecodeRle(std::span<const uint8_t> data, int bits, const std::array<uint8_t, 256 * 3>& palette,
               Picture& picture) {
    // The position counts from the bottom left, and its 64 bits let runs and skips go past the
    // edges without wrapping.
    uint64_t x = 0, y = 0;
    const auto put = [&](uint32_t index) {
        if (x < picture.width && y < picture.height) {
            uint8_t* out = &picture.rgb[((picture.height - 1 - y) * picture.width + x) * 3];
            std::memcpy(out, &palette[index * 3], 3);
        }
        // The position advances even when the pixel was dropped, so a run that is too long stays
        // on its own row until a mark moves it on.
        ++x;
    };
    // The nth pixel of a run or an absolute block: a byte, or a nibble, high first.
    const auto pixelOf = [&](const uint8_t* bytes, uint32_t n) -> uint32_t {
        return bits == 8 ? bytes[n] : (n % 2 ? bytes[n / 2] & 0x0F : bytes[n / 2] >> 4);
    };
    size_t at = 0;
    while (at + 2 <= data.size() && y < picture.height) {
        const uint8_t count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            // In 4-bit data the one value byte holds two indices that alternate: count 5 with
            // value 0x12 paints 1, 2, 1, 2, 1.
            for (uint32_t n = 0; n < count; ++n)
                put(pixelOf(&value, bits == 8 ? 0 : n % 2));
        } else if (value == 0) {
            x = 0, ++y;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (at + 2 > data.size())
                return;
            // A skip moves right and up from the current position, and the pixels passed over keep
            // the white they were given beforehand.
            x += data[at], y += data[at + 1];
            at += 2;
        } else {
            // A literal block of value pixels: 5 pixels at 4 bits take 3 bytes, and the position
            // then moves on by 4. If the padding byte is absent at the very end, the loop
            // condition stops the reading.
            const size_t bytes = bits == 8 ? value : (value + 1u) / 2;
            if (at + bytes > data.size())
                Fail(VPENGINE_E_BADDATA);
            for (uint32_t n = 0; n < value; ++n)
                put(pixelOf(&data[at], n));
            at += (bytes + 1) & ~size_t{1}; // blocks keep 16-bit alignment
        }
    }
}

} // namespace

// Windows bitmaps with the 40-byte (or a longer) information header: 1, 4 and
// 8 bits per pixel with a colour table (4 and 8 also run-length coded), 16,
// 24 and 32 bits, uncompressed or with bit-field masks, bottom-up or
// top-down. A 32-bit picture's alpha (the top byte, or the mask of a longer
// header) lays it on white, unless every pixel's alpha is 0: many writers
// leave that byte unused.
Picture DecodeBmp(std::span<const uint8_t> file) {
    const uint32_t dataOffset = Get32(file, 10);
    const uint32_t infoSize = Get32(file, kFileHeader);
    // The fields read below reach to the end of a 40-byte header, so a shorter one has no such
    // layout.
    if (infoSize < 40)
        Fail(VPENGINE_E_UNSUPPORTED);
    const auto width = static_cast<int32_t>(Get32(file, 18));
    const auto rawHeight = static_cast<int32_t>(Get32(file, 22));
    const uint16_t bits = Get16(file, 28);
    const uint32_t compression = Get32(file, 30);
    const uint32_t colorsUsed = Get32(file, 46);
    const bool topDown = rawHeight < 0;
    // The height is widened before it is negated, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
    // Negative sides are passed as 0, since the conversion to unsigned would turn them into huge
    // numbers.
    CheckPictureSize(static_cast<uint64_t>(std::max(width, 0)),
                     static_cast<uint64_t>(std::max<int64_t>(height, 0)));

    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    const bool rle = (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4);
    if (!(paletted || bits == 16 || bits == 24 || bits == 32) ||
        !(compression == kRgb || rle || (compression == kBitFields && (bits == 16 || bits == 32))))
        Fail(VPENGINE_E_UNSUPPORTED);
    // DecodeRle places its rows from the bottom up only.
    if (rle && topDown)
        Fail(VPENGINE_E_BADDATA);

    std::array<uint8_t, 256 * 3> palette{};
    if (paletted) {
        // A count of 0 means the full table, and a larger count is capped: at 4 bits both 0 and
        // 300 give 16 entries. Indices past a short table find the zeroed palette, which is black.
        const uint64_t entries = colorsUsed ? std::min<uint64_t>(colorsUsed, 1u << bits) : (1u << bits);
        const uint64_t table = kFileHeader + static_cast<uint64_t>(infoSize);
        if (table + entries * 4 > file.size())
            Fail(VPENGINE_E_BADDATA);
        for (uint64_t i = 0; i < entries; ++i) {
            // Table entries are stored blue, green, red and a spare byte, while the palette keeps
            // red first.
            palette[i * 3] = file[table + i * 4 + 2];
            palette[i * 3 + 1] = file[table + i * 4 + 1];
            palette[i * 3 + 2] = file[table + i * 4];
        }
    }
    uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    if (bits == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    // The masks sit at offset 54, right behind a 40-byte header or at the same place inside a
    // longer one.
    if (compression == kBitFields)
        for (int i = 0; i < 3; ++i)
            masks[i] = Get32(file, kFileHeader + 40 + 4 * static_cast<size_t>(i));
    uint32_t alphaMask = 0;
    // With bit fields the alpha mask is the fourth one, at offset 66, and exists only if the
    // header has at least 56 bytes.
    if (bits == 32)
        alphaMask = compression == kRgb ? 0xFF000000 : infoSize >= 56 ? Get32(file, kFileHeader + 52) : 0;
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

    if (dataOffset > file.size())
        Fail(VPENGINE_E_BADDATA);
    Picture picture;
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    if (rle) {
        picture.rgb.assign(static_cast<size_t>(picture.width) * picture.height * 3, 255);
        DecodeRle(file.subspan(dataOffset), bits, palette, picture);
        return picture;
    }
    // Rows are padded to 32 bits: 33 pixels at 1 bit give (33 + 31) / 32 * 4 = 8 bytes.
    const uint64_t stride = (static_cast<uint64_t>(bits) * static_cast<uint64_t>(width) + 31) / 32 * 4;
    // The offset was checked against the file size, so the subtraction cannot wrap. This test
    // covers every row, and the conversion loop below relies on it when it reads through plain
    // pointers.
    if (stride * static_cast<uint64_t>(height) > file.size() - dataOffset)
        Fail(VPENGINE_E_BADDATA);
    const std::span<const uint8_t> pixels = file.subspan(dataOffset, stride * static_cast<uint64_t>(height));
    if (alphaMask) {
        bool anyAlpha = false;
        for (uint64_t y = 0; y < static_cast<uint64_t>(height) && !anyAlpha; ++y)
            for (uint64_t x = 0; x < static_cast<uint64_t>(width) && !anyAlpha; ++x)
                anyAlpha = (Get32(pixels, y * stride + x * 4) & alphaMask) != 0;
        // Without this, a picture whose alpha bytes are all unused would be blended to pure white.
        if (!anyAlpha)
            alphaMask = 0;
    }
    const Channel alpha(alphaMask);

    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint64_t sourceRow = topDown ? y : picture.height - 1 - y;
        const uint8_t* row = pixels.data() + sourceRow * stride;
        uint8_t* out = &picture.rgb[static_cast<size_t>(y) * picture.width * 3];
        for (uint32_t x = 0; x < picture.width; ++x, out += 3) {
            if (paletted) {
                const uint32_t bitAt = x * bits;
                // The leftmost pixel is in the highest bits: at 4 bits, x = 3 gives bitAt 12, so
                // byte 1 is shifted by 0 and its low nibble is taken.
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
                if (alphaMask) {
                    const uint8_t a = alpha.Of(pixel);
                    out[0] = OnWhite(out[0], a), out[1] = OnWhite(out[1], a), out[2] = OnWhite(out[2], a);
                }
            }
        }
    }
    return picture;
}

} // namespace vxcodec
