#pragma once

#include "tools/vxaccel/PictureFile.h"

#include <vector>

namespace vxaccel {

// A quick estimate of the structural similarity of two pictures of the same size, to choose a
// picture's quality: SSIM's index on luma (BT.601) over 8 x 8 box windows every 4 pixels, in place
// of the Gaussian window at every pixel that the benchmark measures. It keeps the reference's luma
// and a few rows of sums: memory of about one float per pixel, whatever the picture's size.
class SsimEstimate {
public:
    // The reference picture, prepared once for many comparisons.
    explicit SsimEstimate(const RgbPicture& reference);
    // The estimate for a picture of the reference's size (rgb: width * height * 3 bytes).
    double Against(const std::uint8_t* rgb) const;

private:
    std::uint32_t m_width = 0, m_height = 0;
    std::vector<float> m_reference; // luma
};

} // namespace vxaccel
