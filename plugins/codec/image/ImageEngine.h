#pragma once

// The engine for the private image format (docs/private-image-format.md),
// codec number 2: JPEG, PNG, GIF and BMP pictures are re-encoded as WebP at
// the quality factor of the initialisation block; the decoder rebuilds a
// 24-bit "BM" image, progressively while the data arrives.

#include "plugins/codec/common/Engine.h"

namespace vxcodec {

// {5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B02}
inline constexpr CLSID CLSID_VxImageEngine = {
    0x5E0B6F31, 0x2C4D, 0x4B8A, {0x9F, 0x61, 0x7A, 0x3C, 0x2D, 0x1E, 0x0B, 0x02}};
inline constexpr uint32_t kImageCodec = 2;

// The WebP quality for a quality factor: 1 to 100 as given, 0 (none given)
// the default of 75, above 100 capped.
int WebPQualityFor(int nQualityFactor);

class ImageEngine final : public Engine {
protected:
    std::unique_ptr<Job> MakeCompressor(const VPENGINE_INITDATA& init) override;
    std::unique_ptr<Job> MakeDecompressor(const VPENGINE_INITDATA& init) override;
};

} // namespace vxcodec
