#pragma once

// A decoded picture: 8-bit RGB, top-down rows without padding.

#include <cstdint>
#include <span>
#include <vector>

namespace vxcodec {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

// The largest picture either side of the engine handles; WebP's own limit on
// a side is 16383.
inline constexpr uint32_t kMaxSide = 16383;
inline constexpr uint64_t kMaxPixels = 40'000'000;

// Fails with VPENGINE_E_BADDATA unless 1 <= side <= kMaxSide and the area
// stays within kMaxPixels.
void CheckPictureSize(uint64_t width, uint64_t height);

// A JPEG, PNG, GIF (first frame) or BMP file image, recognised by its
// signature. Transparent pixels are laid on white. Fails with
// VPENGINE_E_UNSUPPORTED for another format and VPENGINE_E_BADDATA for a
// damaged one.
Picture DecodePicture(std::span<const uint8_t> file);

Picture DecodeJpeg(std::span<const uint8_t> file);
Picture DecodePng(std::span<const uint8_t> file);
Picture DecodeGif(std::span<const uint8_t> file);
Picture DecodeBmp(std::span<const uint8_t> file);

} // namespace vxcodec
