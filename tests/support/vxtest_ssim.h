#pragma once

// The structural similarity of two pictures as a page shows them (Wang,
// Bovik, Sheikh and Simoncelli, 2004): on luma (ITU-R BT.601 weights of
// 8-bit red, green, blue), with an 11 x 11 Gaussian window of standard
// deviation 1.5, K1 = 0.01, K2 = 0.03 and L = 255, averaged over the
// windows that lie wholly inside the picture. For tests and benchmarks.

#include <cstdint>
#include <span>

namespace vxtest {

// Mean SSIM of two pictures of the same size given as luma, row by row.
// A picture with a side below 11 pixels has one window: the whole picture,
// weighted evenly.
double Ssim(std::span<const double> a, std::span<const double> b, uint32_t width, uint32_t height);

// The same for two pictures of 8-bit red, green, blue, top-down rows.
double SsimRgb(std::span<const uint8_t> a, std::span<const uint8_t> b, uint32_t width, uint32_t height);

} // namespace vxtest
