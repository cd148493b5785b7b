#pragma once

#include "tools/vxaccel/PictureFile.h"

#include <optional>
#include <string>
#include <string_view>

// Codec 2, the private picture format, written from its description apart from the client's
// engines: the container header (decoded size: the client's 24-bit "BM" image of the picture;
// width; height; the AV1 quantizer used) and an AVIF file of the picture (AV1, 4:2:0, through
// libavif). AVIF takes a third fewer bytes than WebP at equal SSIM on the project's corpus
// (docs/codec-formats.md), for an encode about five times as long.
namespace vxaccel::codec2 {

inline constexpr std::uint32_t kCodecNumber = 2;

// What a request's quality factor (the TQ field, 1 coarsest to 100 finest) asks of a picture: the
// AV1 quantizer most pictures get (0 finest to 63 coarsest: 66 - 0.6 times the factor, within 2 to
// 63), and a floor of fidelity (a target of SsimEstimate, 0.795 + 0.0015 times the factor) that no
// picture may fall below, for which a picture gets a finer quantizer. Both were set with
// vxbench_pictures on the project's corpus: at the default factor the mean SSIM stays above 0.93 and
// no picture falls below 0.85. No factor, 0 or what does not read as a
// number counts as 50, the default slider position; above 100 as 100. The quantizer keeps the bytes
// of the many pictures that look fine at it low; the floor spares the few (grainy photos, fine
// text) that would not.
struct Fidelity {
    int quantizer = 36;
    double floorSsim = 0.87;
};
Fidelity FidelityFor(std::optional<std::string_view> qualityFactor);

struct Encoded {
    std::string container;
    int quantizer = 0;
};

// The container of the picture at the fidelity's quantizer, or, when that falls below the floor, at
// the coarsest finer quantizer that reaches it (found by bisection, at most 7 more encodes; the
// finest when none does). Throws std::runtime_error when libavif fails.
Encoded Encode(const RgbPicture& picture, const Fidelity& fidelity);

} // namespace vxaccel::codec2
