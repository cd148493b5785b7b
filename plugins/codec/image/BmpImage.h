#pragma once

// The "BM" file image that the picture decoder hands out: 24 bits per pixel,
// bottom-up rows padded to 4 bytes, a 14-byte file header and the 40-byte
// information header.

#include <cstdint>
#include <span>

namespace vxcodec {

uint32_t BmpImageSize(uint32_t width, uint32_t height);

// Writes the headers into out (at least BmpImageSize bytes) and paints every
// pixel `fill` (each channel), the row padding 0.
void StartBmpImage(std::span<uint8_t> out, uint32_t width, uint32_t height, uint8_t fill);

// The picture's top row inside such an image and the distance from a row to
// the one below it (negative: the rows are stored bottom-up), so that a
// decoder can write top-down straight into the image.
struct BmpRows {
    uint8_t* top;
    int step;
};
BmpRows TopDownRows(std::span<uint8_t> image, uint32_t width, uint32_t height);

// Writes the image of a picture whose rows are blue-green-red, top-down and
// unpadded, into out (at least BmpImageSize bytes).
void WriteBmpImage(std::span<uint8_t> out, uint32_t width, uint32_t height, std::span<const uint8_t> bgr);

} // namespace vxcodec
