#include "plugins/codec/image/Picture.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/EngineError.h"

#include <png.h>

namespace vxcodec {

Picture DecodePng(std::span<const uint8_t> file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        Fail(VPENGINE_E_BADDATA);
    if (image.width < 1 || image.height < 1 || image.width > kMaxSide || image.height > kMaxSide ||
        static_cast<uint64_t>(image.width) * image.height > kMaxPixels) {
        png_image_free(&image);
        Fail(VPENGINE_E_BADDATA);
    }
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    const png_color white{255, 255, 255};
    // Without an alpha channel in the output format, libpng lays transparent
    // pixels on the background given.
    if (!png_image_finish_read(&image, &white, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        Fail(VPENGINE_E_BADDATA);
    }
    return picture;
}

} // namespace vxcodec
