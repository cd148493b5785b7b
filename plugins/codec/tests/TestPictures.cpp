/*
 * Makes one synthetic RGB picture, encodes it in memory as BMP, PNG or JPEG, and scores a bitmap
 * against the original. Picture data is top-down and tightly packed, so a pixel starts at (y *
 * width + x) * 3. Bitmaps store blue first and pad their rows, which ToBgr and Difference have to
 * account for.
 */
#include "plugins/codec/tests/TestPictures.h"

#include "plugins/codec/image/BmpImage.h"

#include <gtest/gtest.h>
// jpeglib.h uses FILE and size_t without declaring them.
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <cstdlib>

namespace vxcodec::test {

Picture TestPicture(uint32_t width, uint32_t height) {
    Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
            // The ramps stop short of 255: a width of 4 gives 0, 63, 127 and 191.
            px[0] = static_cast<uint8_t>(x * 255 / width);
            px[1] = static_cast<uint8_t>(y * 255 / height);
            // A checkerboard of 16-pixel squares: (16, 0) sums to 1 and gives 200, (16, 16) sums
            // to 2 and gives 40.
            px[2] = (x / 16 + y / 16) % 2 ? 200 : 40;
        }
    return p;
}

namespace {

std::vector<uint8_t> ToBgr(const Picture& p) {
    std::vector<uint8_t> bgr(p.rgb.size());
    for (size_t i = 0; i < p.rgb.size(); i += 3) {
        bgr[i] = p.rgb[i + 2];
        bgr[i + 1] = p.rgb[i + 1];
        bgr[i + 2] = p.rgb[i];
    }
    return bgr;
}

} // namespace

std::vector<uint8_t> AsBmp(const Picture& p) {
    std::vector<uint8_t> file(BmpImageSize(p.width, p.height));
    WriteBmpImage(file, p.width, p.height, ToBgr(p));
    return file;
}

std::vector<uint8_t> AsPng(const Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = p.width;
    image.height = p.height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer this only reports the size needed; the second call writes the file and
    // sets the size actually used.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, p.rgb.data(), 0, nullptr));
    std::vector<uint8_t> file(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, p.rgb.data(), 0, nullptr));
    file.resize(size);
    return file;
}

std::vector<uint8_t> AsJpeg(const Picture& p) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and may replace it as it grows, so the pointer and size are
    // final only after jpeg_finish_compress, and the caller frees it.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = p.width;
    cinfo.image_height = p.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&p.rgb[static_cast<size_t>(cinfo.next_scanline) * p.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> file(out, out + size);
    std::free(out);
    return file;
}

double Difference(const Picture& p, const std::vector<uint8_t>& bmp) {
    // Bitmap rows are padded to four bytes: a width of 5 needs 15 and takes 16.
    const uint32_t stride = (p.width * 3 + 3) & ~3u;
    double sum = 0;
    // Pixels follow 54 header bytes, bottom row first, so in a picture of height 3, y = 0 is
    // compared with stored row 2.
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(static_cast<int>(p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + c]) -
                                static_cast<int>(bmp[54 + (p.height - 1 - y) * stride + x * 3 + (2 - c)]));
    return sum / (static_cast<double>(p.width) * p.height * 3);
}

} // namespace vxcodec::test
