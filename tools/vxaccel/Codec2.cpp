/*
 * Encodes an RGB picture as AVIF, using the coarsest quantizer it finds whose result still looks
 * enough like the original. FidelityFor turns the request's factor into a first quantizer and a
 * similarity floor. Encode converts the picture to YUV once, encodes it, decodes the result back
 * to RGB and measures it; if it falls short, a bisection over the finer quantizers follows. The
 * libavif objects sit in owning pointers, so a throw at any step releases them.
 */
#include "tools/vxaccel/Codec2.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/Container.h"
#include "tools/vxaccel/SsimEstimate.h"

#include <avif/avif.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace vxaccel::codec2 {

namespace {

constexpr double kDefaultFactor = 50;
constexpr int kFinestQuantizer = 2;
// libavif's speed: 0 slowest to 10 fastest; 7 keeps most of 6's size at a good part of the time.
constexpr int kSpeed = 7;

std::uint32_t BmpImageSize(const RgbPicture& picture) {
    // A 54-byte header and rows padded to a multiple of four bytes. A picture 5 wide and 2 high
    // has rows of 15 bytes padded to 16, so 54 + 32 = 86.
    return 54 + ((picture.width * 3 + 3) & ~3u) * picture.height;
}

struct ImageDeleter {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct EncoderDeleter {
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
struct DecoderDeleter {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
using Image = std::unique_ptr<avifImage, ImageDeleter>;

void Check(bool ok, const RgbPicture& picture, const char* step) {
    if (!ok) {
        throw std::runtime_error(std::string("libavif could not ") + step + " a picture of " +
                                 std::to_string(picture.width) + " x " + std::to_string(picture.height));
    }
}

// The picture in YUV 4:2:0, made once for every encode.
Image ToYuv(const RgbPicture& picture) {
    Image image(avifImageCreate(static_cast<int>(picture.width), static_cast<int>(picture.height), 8,
                                AVIF_PIXEL_FORMAT_YUV420));
    Check(image != nullptr, picture, "allocate");
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_RGB;
    // The field is not const because the same struct also serves as a target; the conversion to
    // YUV only reads the pixels.
    rgb.pixels = const_cast<std::uint8_t*>(picture.rgb.data());
    rgb.rowBytes = picture.width * 3;
    Check(avifImageRGBToYUV(image.get(), &rgb) == AVIF_RESULT_OK, picture, "convert");
    return image;
}

std::string EncodeAt(const RgbPicture& picture, avifImage* yuv, int quantizer) {
    const std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
    Check(encoder != nullptr, picture, "allocate");
    // Equal bounds pin the quantizer. The bisection relies on this: each encode must stand for
    // exactly one value.
    encoder->minQuantizer = encoder->maxQuantizer = quantizer;
    encoder->speed = kSpeed;
    avifRWData out = AVIF_DATA_EMPTY;
    const bool ok = avifEncoderWrite(encoder.get(), yuv, &out) == AVIF_RESULT_OK;
    std::string bytes(reinterpret_cast<const char*>(out.data), ok ? out.size : 0);
    // Freed before Check may throw, since no owner releases this buffer; the bytes are already
    // copied.
    avifRWDataFree(&out);
    Check(ok, picture, "encode");
    return bytes;
}

// A result that cannot be decoded counts as below the floor, so the search moves on to a finer
// quantizer rather than failing.
bool Reaches(const SsimEstimate& estimate, const RgbPicture& picture, const std::string& avif,
             double target) {
    const std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    const Image image(avifImageCreateEmpty());
    if (!decoder || !image ||
        avifDecoderReadMemory(decoder.get(), image.get(), reinterpret_cast<const std::uint8_t*>(avif.data()),
                              avif.size()) != AVIF_RESULT_OK) {
        return false;
    }
    // Sized from the original, which fits because `avif` has to be an encoding of this same
    // picture.
    std::vector<std::uint8_t> pixels(picture.rgb.size());
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;
    rgb.pixels = pixels.data();
    rgb.rowBytes = picture.width * 3;
    return avifImageYUVToRGB(image.get(), &rgb) == AVIF_RESULT_OK &&
           estimate.Against(pixels.data()) >= target;
}

} // namespace

Fidelity FidelityFor(std::optional<std::string_view> qualityFactor) {
    double factor = 0;
    if (qualityFactor) {
        const std::string_view text = text::Trim(*qualityFactor);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), factor);
        // The whole text must be a number: "80x" stops early and is dropped. The finite test is
        // needed because from_chars also accepts "inf" and "nan".
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(factor)) {
            factor = 0;
        }
    }
    // Also catches negative numbers and fractions such as 0.5, which become 50 and not the
    // coarsest setting.
    if (factor < 1) {
        factor = kDefaultFactor;
    }
    factor = std::min(factor, 100.0);
    // Factor 50 gives 66 - 30 = 36 and a floor of 0.87; factor 100 gives 6 and 0.945; factor 1
    // gives 65.4, held to 63, and 0.7965.
    return {std::max(kFinestQuantizer, static_cast<int>(std::lround(std::min(63.0, 66 - 0.6 * factor)))),
            0.795 + 0.0015 * factor};
}

Encoded Encode(const RgbPicture& picture, const Fidelity& fidelity) {
    const Image yuv = ToYuv(picture);
    const SsimEstimate estimate(picture);
    // Finer quantizers are lower: the coarsest one that reaches the floor lies in [fine, coarse].
    int fine = fidelity.quantizer, coarse = fidelity.quantizer;
    std::string best = EncodeAt(picture, yuv.get(), coarse);
    // At the finest quantizer there is nothing left to try, so the first result stands even below
    // the floor.
    if (!Reaches(estimate, picture, best, fidelity.floorSsim) && coarse > kFinestQuantizer) {
        fine = kFinestQuantizer;
        --coarse;
        std::string finest = EncodeAt(picture, yuv.get(), fine);
        // Kept even when it misses the floor, as the closest result available. From here on `best`
        // is the encoding made at `fine`, which is the quantizer reported at the end.
        best = finest;
        if (Reaches(estimate, picture, finest, fidelity.floorSsim)) {
            while (fine < coarse) {
                // Rounded up so the range shrinks each time: with 2 and 3 left, rounding down
                // would test 2 again and never end. Starting from 36, the range is 2 to 35 and the
                // first try is 19; a pass leaves 19 to 35, a miss 2 to 18.
                const int middle = (fine + coarse + 1) / 2;
                std::string candidate = EncodeAt(picture, yuv.get(), middle);
                if (Reaches(estimate, picture, candidate, fidelity.floorSsim)) {
                    fine = middle;
                    best = std::move(candidate);
                } else {
                    coarse = middle - 1;
                }
            }
        }
    }
    return {PackContainer({BmpImageSize(picture), picture.width, picture.height,
                           static_cast<std::uint32_t>(fine), kCodecNumber},
                          best),
            fine};
}

} // namespace vxaccel::codec2
