/*
 * The constructor turns the reference into luma once, and Against averages the SSIM index of a
 * candidate over overlapping windows. For each band of rows it first sums every column, then adds
 * up eight columns per window, so windows that overlap within a band share the luma work. The
 * candidate's size is not checked: it must have the reference's dimensions.
 */
#include "tools/vxaccel/SsimEstimate.h"

#include <array>

namespace vxaccel {

namespace {

constexpr std::uint32_t kWindow = 8;
constexpr std::uint32_t kStep = 4;
// SSIM's two stabilising constants for 8-bit values, about 6.5 and 58.5; they keep the quotient
// defined for black or flat windows.
constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);

// The weights add up to 1, so a grey pixel keeps its value.
float Luma(const std::uint8_t* p) {
    return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
}

} // namespace

SsimEstimate::SsimEstimate(const RgbPicture& reference)
    : m_width(reference.width), m_height(reference.height), m_reference(std::size_t{m_width} * m_height) {
    for (std::size_t i = 0; i < m_reference.size(); ++i) {
        m_reference[i] = Luma(&reference.rgb[i * 3]);
    }
}

double SsimEstimate::Against(const std::uint8_t* rgb) const {
    // This also ensures at least one window, so the division at the end is never by zero.
    if (m_width < kWindow || m_height < kWindow) {
        return 1.0; // too small to judge: tiny pictures are sent at the quality asked for
    }
    // Per column, the sums over a band of kWindow rows of a, b, a^2, b^2 and ab.
    std::vector<std::array<double, 5>> columns(m_width);
    double total = 0;
    int windows = 0;
    // Only whole windows count: a height of 18 gives tops 0, 4 and 8, and the last two rows are
    // left out.
    for (std::uint32_t top = 0; top + kWindow <= m_height; top += kStep) {
        for (std::uint32_t x = 0; x < m_width; ++x) {
            std::array<double, 5> sums{};
            for (std::uint32_t y = top; y < top + kWindow; ++y) {
                const std::size_t i = std::size_t{y} * m_width + x;
                const double a = m_reference[i], b = Luma(rgb + i * 3);
                sums[0] += a, sums[1] += b, sums[2] += a * a, sums[3] += b * b, sums[4] += a * b;
            }
            columns[x] = sums;
        }
        for (std::uint32_t left = 0; left + kWindow <= m_width; left += kStep) {
            std::array<double, 5> s{};
            for (std::uint32_t x = left; x < left + kWindow; ++x) {
                for (int k = 0; k < 5; ++k) {
                    s[static_cast<std::size_t>(k)] += columns[x][static_cast<std::size_t>(k)];
                }
            }
            constexpr double kArea = kWindow * kWindow;
            const double muA = s[0] / kArea, muB = s[1] / kArea;
            // Variance is the mean of the squares less the square of the mean, so sums are enough:
            // half zeros and half tens give 50 - 25 = 25.
            const double varA = s[2] / kArea - muA * muA, varB = s[3] / kArea - muB * muB;
            const double cov = s[4] / kArea - muA * muB;
            // Equal windows have equal means, and a covariance equal to both variances, so the
            // quotient is 1 up to rounding.
            total += ((2 * muA * muB + kC1) * (2 * cov + kC2)) /
                     ((muA * muA + muB * muB + kC1) * (varA + varB + kC2));
            ++windows;
        }
    }
    return total / windows;
}

} // namespace vxaccel
