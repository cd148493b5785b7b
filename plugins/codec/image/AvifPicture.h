#pragma once

// AVIF (AV1 in the ISO media file format, through libavif) as the payload of
// the private image format: a third fewer bytes than WebP at equal SSIM on
// the project's corpus, for a decode that costs about as much (docs/codec-formats.md).

#include "plugins/codec/image/Picture.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vxcodec {

// Whether a payload's first 12 bytes begin an AVIF file (an "ftyp" box).
bool IsAvif(std::span<const uint8_t> prefix);

// Decodes a whole AVIF file into the rows of a "BM" image of width x height
// (StartBmpImage's layout); fails with VPENGINE_E_BADDATA when it does not
// decode or has another size.
void DecodeAvifInto(std::span<const uint8_t> avif, std::span<uint8_t> image, uint32_t width, uint32_t height);

} // namespace vxcodec
