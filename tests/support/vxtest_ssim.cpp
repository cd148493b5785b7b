/*
 * Scores how alike two pictures are, with 1 for equal ones. SsimRgb turns colour into luma and
 * hands it to Ssim, which takes local means, variances and the covariance from five runs of Filter
 * over the values and their products, puts each window's statistics through Index and averages the
 * results. A picture too small for one window gets a single Index over plain statistics instead.
 * Both inputs must hold width x height pixels.
 */
#include "tests/support/vxtest_ssim.h"

#include <array>
#include <cmath>
#include <vector>

namespace vxtest {

namespace {

constexpr int kWindow = 11;
constexpr double kSigma = 1.5;
// (0.01 * 255)^2 = 6.5025 and, below, (0.03 * 255)^2 = 58.5225. Being positive, they keep Index's
// denominator off zero for flat or black windows.
constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
constexpr double kC2 = (0.03 * 255) * (0.03 * 255);

std::array<double, kWindow> GaussianWeights() {
    std::array<double, kWindow> weights{};
    double sum = 0;
    for (int i = 0; i < kWindow; ++i) {
        const double d = i - kWindow / 2;
        weights[static_cast<size_t>(i)] = std::exp(-d * d / (2 * kSigma * kSigma));
        sum += weights[static_cast<size_t>(i)];
    }
    // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value through
    // Filter and its variance in Ssim comes out near 0.
    for (double& w : weights)
        w /= sum;
    return weights;
}

// The Gaussian mean of a picture over every whole window: separable, rows
// then columns; the result is (width - 10) x (height - 10).
std::vector<double> Filter(const std::vector<double>& in, uint32_t width, uint32_t height) {
    static const std::array<double, kWindow> w = GaussianWeights();
    // Unsigned: a side below 11 would wrap round here, so Ssim deals with such pictures before it
    // calls. A side of 11 gives 1, a side of 20 gives 10.
    const uint32_t ow = width - kWindow + 1, oh = height - kWindow + 1;
    std::vector<double> rows(static_cast<size_t>(ow) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < ow; ++x) {
            double sum = 0;
            for (int k = 0; k < kWindow; ++k)
                sum += w[static_cast<size_t>(k)] *
                       in[static_cast<size_t>(y) * width + x + static_cast<uint32_t>(k)];
            rows[static_cast<size_t>(y) * ow + x] = sum;
        }
    std::vector<double> out(static_cast<size_t>(ow) * oh);
    for (uint32_t y = 0; y < oh; ++y)
        for (uint32_t x = 0; x < ow; ++x) {
            double sum = 0;
            for (int k = 0; k < kWindow; ++k)
                sum += w[static_cast<size_t>(k)] *
                       rows[(static_cast<size_t>(y) + static_cast<uint32_t>(k)) * ow + x];
            out[static_cast<size_t>(y) * ow + x] = sum;
        }
    return out;
}

double Index(double muA, double muB, double varA, double varB, double cov) {
    return ((2 * muA * muB + kC1) * (2 * cov + kC2)) / ((muA * muA + muB * muB + kC1) * (varA + varB + kC2));
}

} // namespace

double Ssim(std::span<const double> a, std::span<const double> b, uint32_t width, uint32_t height) {
    const size_t n = static_cast<size_t>(width) * height;
    if (width < kWindow || height < kWindow) {
        double muA = 0, muB = 0;
        for (size_t i = 0; i < n; ++i)
            muA += a[i], muB += b[i];
        muA /= static_cast<double>(n), muB /= static_cast<double>(n);
        double varA = 0, varB = 0, cov = 0;
        for (size_t i = 0; i < n; ++i) {
            varA += (a[i] - muA) * (a[i] - muA);
            varB += (b[i] - muB) * (b[i] - muB);
            cov += (a[i] - muA) * (b[i] - muB);
        }
        return Index(muA, muB, varA / static_cast<double>(n), varB / static_cast<double>(n),
                     cov / static_cast<double>(n));
    }
    std::vector<double> va(a.begin(), a.end()), vb(b.begin(), b.end()), aa(n), bb(n), ab(n);
    // The products are filtered with the same weights as the values, so that below mean(a*a) -
    // mean(a)^2 is a window's variance and mean(a*b) - mean(a)*mean(b) its covariance.
    for (size_t i = 0; i < n; ++i)
        aa[i] = a[i] * a[i], bb[i] = b[i] * b[i], ab[i] = a[i] * b[i];
    const std::vector<double> muA = Filter(va, width, height), muB = Filter(vb, width, height);
    const std::vector<double> sAA = Filter(aa, width, height), sBB = Filter(bb, width, height),
                              sAB = Filter(ab, width, height);
    double total = 0;
    for (size_t i = 0; i < muA.size(); ++i)
        total += Index(muA[i], muB[i], sAA[i] - muA[i] * muA[i], sBB[i] - muB[i] * muB[i],
                       sAB[i] - muA[i] * muB[i]);
    return total / static_cast<double>(muA.size());
}

double SsimRgb(std::span<const uint8_t> a, std::span<const uint8_t> b, uint32_t width, uint32_t height) {
    const size_t n = static_cast<size_t>(width) * height;
    std::vector<double> la(n), lb(n);
    for (size_t i = 0; i < n; ++i) {
        // The weights add up to 1, so white (255, 255, 255) gives 255 and luma keeps the range
        // that kC1 and kC2 assume.
        la[i] = 0.299 * a[i * 3] + 0.587 * a[i * 3 + 1] + 0.114 * a[i * 3 + 2];
        lb[i] = 0.299 * b[i * 3] + 0.587 * b[i * 3 + 1] + 0.114 * b[i * 3 + 2];
    }
    return Ssim(la, lb, width, height);
}

} // namespace vxtest
