#pragma once

#include "tools/vxaccel/PictureFile.h"

#include <vector>

namespace vxaccel {

// A quick estimate of the structural similarity of two pictures of the same size, to choose a
// picture's quality: SSIM's index on luma (BT.601) over 8 x 8 box windows every 4 pixels, from
// summed-area tables, in place of the Gaussian window at every pixel that the benchmark measures.
class SsimEstimate {
public:
    // The reference picture, prepared once for many comparisons.
    explicit SsimEstimate(const RgbPicture& reference);
    // The estimate for a picture of the reference's size (rgb: width * height * 3 bytes).
    double Against(const std::uint8_t* rgb) const;

private:
    std::vector<double> Luma(const std::uint8_t* rgb) const;

    std::uint32_t m_width = 0, m_height = 0;
    std::vector<double> m_reference;
};

} // namespace vxaccel
