/*
 * Builds a 24-bit "BM" image in a buffer that the caller owns. StartBmpImage writes the headers
 * and a plain fill, TopDownRows tells where the pixels go, and WriteBmpImage uses both to copy in
 * a finished picture. All of them share the same header size and stride, so the layout must change
 * in one place for all.
 */
#include "plugins/codec/image/BmpImage.h"

#include <cstring>

namespace vxcodec {

namespace {

constexpr uint32_t kHeaders = 14 + 40;

// Rounds a row up to a multiple of 4 bytes: width 5 gives 15 bytes of pixels and a stride of 16.
uint32_t Stride(uint32_t width) {
    return (width * 3 + 3) & ~3u;
}

// Stores the low byte first whatever the host's byte order, as the format requires.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

uint32_t BmpImageSize(uint32_t width, uint32_t height) {
    return kHeaders + Stride(width) * height;
}

void StartBmpImage(std::span<uint8_t> out, uint32_t width, uint32_t height, uint8_t fill) {
    const uint32_t stride = Stride(width);
    std::memset(out.data(), 0, kHeaders);
    out[0] = 'B';
    out[1] = 'M';
    Put32(&out[2], BmpImageSize(width, height));
    Put32(&out[10], kHeaders);
    Put32(&out[14], 40);
    Put32(&out[18], width);
    Put32(&out[22], height);
    out[26] = 1;  // planes
    out[28] = 24; // bits per pixel
    Put32(&out[34], stride * height);
    Put32(&out[38], 2835); // 72 dpi
    Put32(&out[42], 2835);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &out[kHeaders + static_cast<size_t>(y) * stride];
        std::memset(row, fill, rowBytes);
        std::memset(row + rowBytes, 0, stride - rowBytes);
    }
}

// The height must be at least 1. With width 5 and height 3 the top row starts at 54 + 2 * 16 = 86
// and the step is -16.
BmpRows TopDownRows(std::span<uint8_t> image, uint32_t width, uint32_t height) {
    const uint32_t stride = Stride(width);
    return {&image[kHeaders + static_cast<size_t>(height - 1) * stride], -static_cast<int>(stride)};
}

void WriteBmpImage(std::span<uint8_t> out, uint32_t width, uint32_t height, std::span<const uint8_t> bgr) {
    StartBmpImage(out, width, height, 0);
    const BmpRows rows = TopDownRows(out, width, height);
    // The cast to a signed type keeps the product negative; an unsigned y would turn the negative
    // step into a large positive one.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(rows.top + static_cast<std::ptrdiff_t>(y) * rows.step,
                    &bgr[static_cast<size_t>(y) * width * 3], static_cast<size_t>(width) * 3);
}

} // namespace vxcodec
