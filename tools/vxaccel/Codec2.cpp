#include "tools/vxaccel/Codec2.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/Container.h"

#include <webp/encode.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace vxaccel::codec2 {

namespace {

constexpr int kDefaultFactor = 50;

std::uint32_t BmpImageSize(const RgbPicture& picture) {
    return 54 + ((picture.width * 3 + 3) & ~3u) * picture.height;
}

} // namespace

int WebPQualityFor(std::optional<std::string_view> qualityFactor) {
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
    return std::max(1, static_cast<int>(std::lround(std::min(factor, 100.0) * 0.8)));
}

std::string Encode(const RgbPicture& picture, int webpQuality) {
    std::uint8_t* webp = nullptr;
    const std::size_t size =
        WebPEncodeRGB(picture.rgb.data(), static_cast<int>(picture.width), static_cast<int>(picture.height),
                      static_cast<int>(picture.width * 3), static_cast<float>(webpQuality), &webp);
    const std::unique_ptr<std::uint8_t, decltype(&WebPFree)> owned(webp, WebPFree);
    if (size == 0) {
        throw std::runtime_error("WebP could not encode a picture of " + std::to_string(picture.width) +
                                 " x " + std::to_string(picture.height));
    }
    return PackContainer({BmpImageSize(picture), picture.width, picture.height,
                          static_cast<std::uint32_t>(webpQuality), kCodecNumber},
                         {reinterpret_cast<const char*>(webp), size});
}

} // namespace vxaccel::codec2
