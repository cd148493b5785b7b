#pragma once

// The "BM" file image that the picture decoder hands out: 24 bits per pixel,
// bottom-up rows padded to 4 bytes, a 14-byte file header and the 40-byte
// information header.

#include <cstdint>
#include <span>

namespace vxcodec {

uint32_t BmpImageSize(uint32_t width, uint32_t height);

// Writes the image of a picture whose rows are blue-green-red, top-down and
// unpadded, into out (at least BmpImageSize bytes).
void WriteBmpImage(std::span<uint8_t> out, uint32_t width, uint32_t height, std::span<const uint8_t> bgr);

} // namespace vxcodec
