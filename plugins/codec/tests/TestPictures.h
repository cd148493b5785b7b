#pragma once

// Pictures for the engine tests, in the file formats that reach the
// compressor, and a measure of how far a decoded bitmap is from the original.

#include "plugins/codec/image/Picture.h"

#include <cstdint>
#include <vector>

namespace vxcodec::test {

// Gradients with a few hard edges.
Picture TestPicture(uint32_t width, uint32_t height);

std::vector<uint8_t> AsBmp(const Picture& p);
std::vector<uint8_t> AsPng(const Picture& p);
std::vector<uint8_t> AsJpeg(const Picture& p);

// Mean absolute difference per channel between a picture and a 24-bit "BM" image of it.
double Difference(const Picture& p, const std::vector<uint8_t>& bmp);

} // namespace vxcodec::test
