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

// What a request's quality factor (the TQ field, 1 coarsest to 100 finest) asks of a picture: the
// WebP quality most pictures get (0.8 times the factor), and a floor of fidelity (a target of
// SsimEstimate, 0.8 + 0.0015 times the factor) that no picture may fall below, for which a picture
// gets a higher WebP quality. No factor, 0 or what does not read as a number counts as 50, the
// default slider position; above 100 as 100. The quality keeps the bytes of the many pictures that
// look fine at it low; the floor spares the few (grainy photos, fine text) that would not.
struct Fidelity {
    int webpQuality = 40;
    double floorSsim = 0.875;
};
Fidelity FidelityFor(std::optional<std::string_view> qualityFactor);

struct Encoded {
    std::string container;
    int webpQuality = 0;
};

// The container of the picture at the fidelity's WebP quality, or, when that falls below the floor,
// at the smallest higher quality that reaches it (found by bisection, at most 7 more encodes; 95
// when none does). Throws std::runtime_error when WebP fails.
Encoded Encode(const RgbPicture& picture, const Fidelity& fidelity);

} // namespace vxaccel::codec2
