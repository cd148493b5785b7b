// Our SSIM against values it must give: one computed once by a reference
// implementation (scikit-image 0.19.3, structural_similarity with
// gaussian_weights=True, sigma=1.5, use_sample_covariance=False,
// data_range=255, on the same two pictures), and the closed forms of simple
// cases.
#include "tests/support/vxtest_ssim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vxtest {
namespace {

TEST(Ssim, MatchesTheReferenceImplementation) {
    const uint32_t w = 64, h = 48;
    std::vector<double> x(w * h), y(w * h);
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) {
            x[j * w + i] = (i * 7 + j * 13) % 256;
            y[j * w + i] = std::clamp<double>(x[j * w + i] + (i * 31 + j * 17) % 41 - 20.0, 0, 255);
        }
    EXPECT_NEAR(Ssim(x, y, w, h), 0.9237622997297262, 1e-9);
}

TEST(Ssim, GivesTheClosedFormsOfSimpleCases) {
    const uint32_t w = 40, h = 30;
    std::vector<double> flat(w * h, 100), brighter(w * h, 110), ramp(w * h);
    for (uint32_t i = 0; i < w * h; ++i)
        ramp[i] = i % w * 5;
    EXPECT_DOUBLE_EQ(Ssim(ramp, ramp, w, h), 1.0);
    // Flat pictures: only the luminance term, (2 * 100 * 110 + C1) / (100^2 + 110^2 + C1).
    const double c1 = 0.01 * 255 * 0.01 * 255;
    EXPECT_NEAR(Ssim(flat, brighter, w, h), (22000 + c1) / (22100 + c1), 1e-12);
    // A picture smaller than the window is one window.
    EXPECT_NEAR(Ssim({flat.data(), 16}, {brighter.data(), 16}, 4, 4), (22000 + c1) / (22100 + c1), 1e-12);
    // Luma of red, green, blue pixels.
    const std::vector<uint8_t> grey(w * h * 3, 128);
    EXPECT_DOUBLE_EQ(SsimRgb(grey, grey, w, h), 1.0);
}

} // namespace
} // namespace vxtest
