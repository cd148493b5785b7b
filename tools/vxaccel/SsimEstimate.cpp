#include "tools/vxaccel/SsimEstimate.h"

namespace vxaccel {

namespace {

constexpr std::uint32_t kWindow = 8;
constexpr std::uint32_t kStep = 4;
constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);

// Sums over rectangles in constant time: table (w + 1) x (h + 1) of the sums above and left.
class SummedArea {
public:
    SummedArea(std::uint32_t w, std::uint32_t h) : m_w(w + 1), m_sums(std::size_t{w + 1} * (h + 1), 0.0) {}
    void Build(const std::vector<double>& values, std::uint32_t w, std::uint32_t h) {
        for (std::uint32_t y = 0; y < h; ++y) {
            double row = 0;
            for (std::uint32_t x = 0; x < w; ++x) {
                row += values[std::size_t{y} * w + x];
                At(x + 1, y + 1) = At(x + 1, y) + row;
            }
        }
    }
    double Window(std::uint32_t x, std::uint32_t y) const {
        return At(x + kWindow, y + kWindow) - At(x, y + kWindow) - At(x + kWindow, y) + At(x, y);
    }

private:
    double& At(std::uint32_t x, std::uint32_t y) { return m_sums[std::size_t{y} * m_w + x]; }
    double At(std::uint32_t x, std::uint32_t y) const { return m_sums[std::size_t{y} * m_w + x]; }

    std::uint32_t m_w;
    std::vector<double> m_sums;
};

} // namespace

SsimEstimate::SsimEstimate(const RgbPicture& reference)
    : m_width(reference.width), m_height(reference.height), m_reference(Luma(reference.rgb.data())) {}

std::vector<double> SsimEstimate::Luma(const std::uint8_t* rgb) const {
    std::vector<double> luma(std::size_t{m_width} * m_height);
    for (std::size_t i = 0; i < luma.size(); ++i) {
        luma[i] = 0.299 * rgb[i * 3] + 0.587 * rgb[i * 3 + 1] + 0.114 * rgb[i * 3 + 2];
    }
    return luma;
}

double SsimEstimate::Against(const std::uint8_t* rgb) const {
    if (m_width < kWindow || m_height < kWindow) {
        return 1.0; // too small to judge: tiny pictures are sent at the quality asked for
    }
    const std::vector<double> other = Luma(rgb);
    const std::size_t n = other.size();
    std::vector<double> aa(n), bb(n), ab(n);
    for (std::size_t i = 0; i < n; ++i) {
        aa[i] = m_reference[i] * m_reference[i];
        bb[i] = other[i] * other[i];
        ab[i] = m_reference[i] * other[i];
    }
    SummedArea sa(m_width, m_height), sb(m_width, m_height), saa(m_width, m_height), sbb(m_width, m_height),
        sab(m_width, m_height);
    sa.Build(m_reference, m_width, m_height);
    sb.Build(other, m_width, m_height);
    saa.Build(aa, m_width, m_height);
    sbb.Build(bb, m_width, m_height);
    sab.Build(ab, m_width, m_height);
    constexpr double kArea = kWindow * kWindow;
    double total = 0;
    int windows = 0;
    for (std::uint32_t y = 0; y + kWindow <= m_height; y += kStep) {
        for (std::uint32_t x = 0; x + kWindow <= m_width; x += kStep) {
            const double muA = sa.Window(x, y) / kArea, muB = sb.Window(x, y) / kArea;
            const double varA = saa.Window(x, y) / kArea - muA * muA;
            const double varB = sbb.Window(x, y) / kArea - muB * muB;
            const double cov = sab.Window(x, y) / kArea - muA * muB;
            total += ((2 * muA * muB + kC1) * (2 * cov + kC2)) /
                     ((muA * muA + muB * muB + kC1) * (varA + varB + kC2));
            ++windows;
        }
    }
    return total / windows;
}

} // namespace vxaccel
