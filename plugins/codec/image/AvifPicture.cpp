/*
 * Recognises AVIF data and decodes it straight into the pixel area of a "BM" image, without a
 * second picture buffer. libavif fills the rows in memory order, and a swap of whole rows then
 * gives the bottom-up order. The image must already have its headers and padding, because only
 * pixel bytes are written here.
 */
#include "plugins/codec/image/AvifPicture.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/EngineError.h"
#include "plugins/codec/image/BmpImage.h"

#include <avif/avif.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vxcodec {

namespace {

struct DecoderDeleter {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
struct ImageDeleter {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};

} // namespace

// A box starts with a four-byte size, so its type is at offset 4; a prefix under 12 bytes gives
// false before anything is compared.
bool IsAvif(std::span<const uint8_t> prefix) {
    return prefix.size() >= 12 && std::memcmp(prefix.data() + 4, "ftyp", 4) == 0;
}

void DecodeAvifInto(std::span<const uint8_t> avif, std::span<uint8_t> image, uint32_t width,
                    uint32_t height) {
    const std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    const std::unique_ptr<avifImage, ImageDeleter> picture(avifImageCreateEmpty());
    if (!decoder || !picture)
        Fail(E_OUTOFMEMORY);
    // The size must match exactly, since the rows below are laid out from the caller's width and
    // height, not from the file's.
    if (avifDecoderReadMemory(decoder.get(), picture.get(), avif.data(), avif.size()) != AVIF_RESULT_OK ||
        picture->width != width || picture->height != height)
        Fail(VPENGINE_E_BADDATA);
    // libavif writes top-down rows of a positive stride: into the image's
    // rows as they lie, then turned over, since a "BM" image is bottom-up.
    const BmpRows rows = TopDownRows(image, width, height);
    const uint32_t stride = static_cast<uint32_t>(-rows.step);
    // Going height - 1 negative steps from the top row leads to the lowest address, where the
    // pixel area begins.
    uint8_t* first = rows.top + static_cast<std::ptrdiff_t>(height - 1) * rows.step;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, picture.get());
    rgb.format = AVIF_RGB_FORMAT_BGR;
    rgb.depth = 8;
    rgb.pixels = first;
    rgb.rowBytes = stride;
    if (avifImageYUVToRGB(picture.get(), &rgb) != AVIF_RESULT_OK)
        Fail(VPENGINE_E_BADDATA);
    // Half the height is enough, as each swap settles two rows; with 5 rows, 0 and 4, then 1 and 3
    // change places and row 2 stays.
    for (uint32_t y = 0; y < height / 2; ++y)
        std::swap_ranges(first + static_cast<size_t>(y) * stride,
                         first + static_cast<size_t>(y) * stride + width * 3,
                         first + static_cast<size_t>(height - 1 - y) * stride);
}

} // namespace vxcodec
