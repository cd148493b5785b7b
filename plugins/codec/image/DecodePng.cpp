#include "plugins/codec/image/Picture.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/EngineError.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace vxcodec {

namespace {

struct Reader {
    std::span<const uint8_t> data;
    size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t wanted) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (wanted > reader->data.size() - reader->at)
        png_error(png, "the file ends early");
    std::memcpy(out, reader->data.data() + reader->at, wanted);
    reader->at += wanted;
}

[[noreturn]] void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void Silent(png_structp, png_const_charp) {}

// libpng reports errors by a long jump to the frame that set it, so the
// functions that call into libpng hold no object with a destructor.
bool ReadHeader(png_structp png, png_infop info, png_uint_32& width, png_uint_32& height) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    // Every input becomes 8-bit red, green, blue and alpha. No gamma is
    // applied: like a browser, the samples count as sRGB, at 16 bits as at 8
    // (libpng would otherwise take 16-bit samples without a gAMA or sRGB
    // chunk as linear, and brighten them).
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == static_cast<size_t>(width) * 4;
}

bool ReadImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

// Lays the RGBA pixels on white, in place: each RGB pixel lands at or before
// the RGBA pixel it comes from.
void LayOnWhite(std::vector<uint8_t>& pixels) {
    const size_t count = pixels.size() / 4;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* in = &pixels[i * 4];
        const unsigned alpha = in[3];
        uint8_t* out = &pixels[i * 3];
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<uint8_t>((in[c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    pixels.resize(count * 3);
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, &info, nullptr); }
};

} // namespace

Picture DecodePng(std::span<const uint8_t> file) {
    ReadStruct read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, Silent);
    if (!read.png || !(read.info = png_create_info_struct(read.png)))
        Fail(E_OUTOFMEMORY);
    Reader reader{file};
    png_set_read_fn(read.png, &reader, ReadFromMemory);
    png_uint_32 width = 0, height = 0;
    if (!ReadHeader(read.png, read.info, width, height))
        Fail(VPENGINE_E_BADDATA);
    CheckPictureSize(width, height);

    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height * 4);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = &picture.rgb[static_cast<size_t>(y) * width * 4];
    if (!ReadImage(read.png, rows.data()))
        Fail(VPENGINE_E_BADDATA);
    LayOnWhite(picture.rgb);
    return picture;
}

} // namespace vxcodec
