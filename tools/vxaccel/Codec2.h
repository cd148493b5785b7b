#pragma once

#include "tools/vxaccel/PictureFile.h"

#include <optional>
#include <string>
#include <string_view>

// Codec 2, the private picture format, written from its description apart from the client's
// engines: the container header (decoded size: the client's 24-bit "BM" image of the picture;
// width; height; the WebP quality used) and a lossy WebP bitstream of the picture.
namespace vxaccel::codec2 {

inline constexpr std::uint32_t kCodecNumber = 2;

// The WebP quality for a request's quality factor (the TQ field). The factor runs from 1 (coarsest)
// to 100 (finest) and is the client's picture-quality setting, not a codec's own scale: WebP at
// quality 100 is larger than most pictures as the web serves them, so the factor maps to 0.8 of
// it (100 gives 80, the default slider position of 50 gives 40). No factor, 0 or what does not
// read as a number gives that default; above 100 counts as 100.
int WebPQualityFor(std::optional<std::string_view> qualityFactor);

// The container of a picture at that WebP quality; throws std::runtime_error when WebP fails.
std::string Encode(const RgbPicture& picture, int webpQuality);

} // namespace vxaccel::codec2
