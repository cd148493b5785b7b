#include "tools/vxaccel/Codec2.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/Container.h"
#include "tools/vxaccel/SsimEstimate.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace vxaccel::codec2 {

namespace {

constexpr double kDefaultFactor = 50;
constexpr int kHighestQuality = 95;

std::uint32_t BmpImageSize(const RgbPicture& picture) {
    return 54 + ((picture.width * 3 + 3) & ~3u) * picture.height;
}

using WebPBytes = std::unique_ptr<std::uint8_t, decltype(&WebPFree)>;

struct Candidate {
    WebPBytes bytes{nullptr, WebPFree};
    std::size_t size = 0;
};

Candidate EncodeAt(const RgbPicture& picture, int quality) {
    std::uint8_t* webp = nullptr;
    const std::size_t size =
        WebPEncodeRGB(picture.rgb.data(), static_cast<int>(picture.width), static_cast<int>(picture.height),
                      static_cast<int>(picture.width * 3), static_cast<float>(quality), &webp);
    Candidate candidate{WebPBytes(webp, WebPFree), size};
    if (size == 0) {
        throw std::runtime_error("WebP could not encode a picture of " + std::to_string(picture.width) +
                                 " x " + std::to_string(picture.height));
    }
    return candidate;
}

bool Reaches(const SsimEstimate& estimate, const Candidate& candidate, double target) {
    int width = 0, height = 0;
    const WebPBytes rgb(WebPDecodeRGB(candidate.bytes.get(), candidate.size, &width, &height), WebPFree);
    return rgb && estimate.Against(rgb.get()) >= target;
}

} // namespace

Fidelity FidelityFor(std::optional<std::string_view> qualityFactor) {
    double factor = 0;
    if (qualityFactor) {
        const std::string_view text = text::Trim(*qualityFactor);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), factor);
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(factor)) {
            factor = 0;
        }
    }
    if (factor < 1) {
        factor = kDefaultFactor;
    }
    factor = std::min(factor, 100.0);
    return {std::max(1, static_cast<int>(std::lround(factor * 0.8))), 0.8 + 0.0015 * factor};
}

Encoded Encode(const RgbPicture& picture, const Fidelity& fidelity) {
    const SsimEstimate estimate(picture);
    int low = fidelity.webpQuality, high = fidelity.webpQuality;
    Candidate best = EncodeAt(picture, high);
    if (!Reaches(estimate, best, fidelity.floorSsim) && high < kHighestQuality) {
        // The smallest quality that reaches the floor lies in (low, high].
        high = kHighestQuality;
        best = EncodeAt(picture, high);
        if (Reaches(estimate, best, fidelity.floorSsim)) {
            ++low;
            while (low < high) {
                const int middle = (low + high) / 2;
                Candidate candidate = EncodeAt(picture, middle);
                if (Reaches(estimate, candidate, fidelity.floorSsim)) {
                    high = middle;
                    best = std::move(candidate);
                } else {
                    low = middle + 1;
                }
            }
        }
    }
    return {PackContainer({BmpImageSize(picture), picture.width, picture.height,
                           static_cast<std::uint32_t>(high), kCodecNumber},
                          {reinterpret_cast<const char*>(best.bytes.get()), best.size}),
            high};
}

} // namespace vxaccel::codec2
