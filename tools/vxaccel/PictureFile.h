#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxaccel {

// A picture as the page shows it: 8-bit red, green, blue, top-down rows without padding.
struct RgbPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
};

// What became of a picture file: its pixels, or why it must go to the client as it came. Codec 2
// carries one opaque frame, so animated GIFs and pictures with transparent pixels keep their own
// form, as do formats other than JPEG, PNG and GIF and files that do not decode (the browser shows
// them as it would from the origin).
struct PictureRead {
    RgbPicture picture;
    std::string keep; // empty when the picture was read
};

// The largest picture recompressed: WebP's limit on a side, and a bound on the memory of one.
inline constexpr std::uint32_t kMaxPictureSide = 16383;
inline constexpr std::uint64_t kMaxPicturePixels = 40'000'000;

PictureRead ReadPicture(std::string_view file);

} // namespace vxaccel
