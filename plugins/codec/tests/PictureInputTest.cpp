// Pictures as the web and old tools write them reach the compressor: each
// decodes to the pixels a browser shows on a white page.
#include "plugins/codec/image/Picture.h"

#include <gtest/gtest.h>
// jpeglib.h uses FILE and size_t without declaring them.
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vxcodec::test {
namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A Windows bitmap: 40-byte information header (or 108 with masks), the
// palette (blue, green, red, 0 each) and the pixel data as given.
Bytes Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& palette,
          const Bytes& pixels) {
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
    Bytes out = {'B', 'M'};
    Put(out, offset + static_cast<uint32_t>(pixels.size()), 4);
    Put(out, 0, 4);
    Put(out, offset, 4);
    Put(out, 40, 4);
    Put(out, static_cast<uint32_t>(width), 4);
    Put(out, static_cast<uint32_t>(height), 4);
    Put(out, 1, 2);
    Put(out, bits, 2);
    Put(out, compression, 4);
    Put(out, static_cast<uint32_t>(pixels.size()), 4);
    Put(out, 2835, 4);
    Put(out, 2835, 4);
    Put(out, static_cast<uint32_t>(palette.size() / 4), 4);
    Put(out, 0, 4);
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

void AppendToVector(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// A 16-bit PNG without gAMA, sRGB or iCCP chunk: every pixel the same
// samples (grey or grey and alpha when two are given, else red, green, blue).
Bytes Png16(uint32_t side, std::vector<uint16_t> samples) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    const int type = samples.size() == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, side, side, 16, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    Bytes row;
    for (uint32_t x = 0; x < side; ++x)
        for (uint16_t s : samples)
            row.push_back(static_cast<uint8_t>(s >> 8)), row.push_back(static_cast<uint8_t>(s));
    for (uint32_t y = 0; y < side; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A CMYK JPEG of one colour, given as the stored samples; with the Adobe
// marker (as Photoshop writes them, inks inverted) or without.
Bytes CmykJpeg(uint32_t side, Bytes cmyk, bool adobeMarker) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = side;
    cinfo.image_height = side;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    jpeg_set_quality(&cinfo, 100, TRUE);
    cinfo.write_Adobe_marker = adobeMarker;
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row;
    for (uint32_t x = 0; x < side; ++x)
        row.insert(row.end(), cmyk.begin(), cmyk.end());
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

const Bytes kPalette = {0, 0, 0, 0, /*red*/ 0, 0, 255, 0, /*blue*/ 255, 0, 0, 0};
constexpr uint8_t W = 255;

struct InputCase {
    const char* name;
    Bytes file;
    uint32_t width, height;
    Bytes rgb;     // top-down
    int tolerance; // per channel
};

std::vector<InputCase> Cases() {
    return {
        // Samples of 0x8080 are 128 at 8 bits; taken as linear they came out near 186.
        {"16-bit PNG without colour-space chunks", Png16(4, {0x8080, 0x4040, 0xC0C0}), 4, 4,
         [] {
             Bytes rgb;
             for (int i = 0; i < 16; ++i)
                 rgb.insert(rgb.end(), {128, 64, 192});
             return rgb;
         }(),
         1},
        {"16-bit grey PNG, black at half alpha", Png16(1, {0x0000, 0x8080}), 1, 1, {127, 127, 127}, 1},
        {"CMYK JPEG, Adobe (inverted inks)", CmykJpeg(8, {255, 0, 0, 255}, true), 8, 8, {}, 6},
        {"CMYK JPEG, plain inks", CmykJpeg(8, {0, 255, 255, 0}, false), 8, 8, {}, 6},
        // 4 x 3, bottom-up: row 2 a run of three red, row 1 a delta over its
        // first two pixels then one blue; row 0 absolute black, red, blue
        // (padded to 16 bits), then the end. Pixels no run reached are white.
        {"RLE8 BMP",
         Bmp(4, 3, 8, 1, kPalette, {3, 1, 0, 0, 0, 2, 2, 0, 1, 2, 0, 0, 0, 3, 0, 1, 2, 0, 0, 1}),
         4,
         3,
         {0,   0, 0, 255, 0, 0, 0,   0, 255, W, W, W, //
          W,   W, W, W,   W, W, 0,   0, 255, W, W, W, //
          255, 0, 0, 255, 0, 0, 255, 0, 0,   W, W, W},
         0},
        // 3 x 1: a run of two (red, blue nibbles), then one black.
        {"RLE4 BMP",
         Bmp(3, 1, 4, 2, kPalette, {2, 0x12, 1, 0x00, 0, 1}),
         3,
         1,
         {255, 0, 0, 0, 0, 255, 0, 0, 0},
         0},
        // 2 x 1: red that is fully transparent, black at half alpha.
        {"32-bit BMP with alpha",
         Bmp(2, 1, 32, 0, {}, {0, 0, 255, 0, 0, 0, 0, 128}),
         2,
         1,
         {W, W, W, 127, 127, 127},
         1},
        // All alpha bytes 0: an unused byte, the colours show.
        {"32-bit BMP, alpha unused",
         Bmp(2, 1, 32, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0}),
         2,
         1,
         {255, 0, 0, 0, 0, 255},
         0},
    };
}

TEST(PictureInput, EachKindDecodesToThePixelsABrowserShowsOnWhite) {
    for (InputCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        if (c.rgb.empty()) // the CMYK pictures are pure red
            for (uint32_t i = 0; i < c.width * c.height; ++i)
                c.rgb.insert(c.rgb.end(), {255, 0, 0});
        Picture picture;
        try {
            picture = DecodePicture(c.file);
        } catch (...) {
            ADD_FAILURE() << "refused";
            continue;
        }
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        if (picture.rgb.size() != c.rgb.size())
            continue;
        size_t bad = 0;
        while (bad < c.rgb.size() && std::abs(picture.rgb[bad] - c.rgb[bad]) <= c.tolerance)
            ++bad;
        EXPECT_EQ(bad, c.rgb.size()) << "byte " << bad << " is " << int(picture.rgb[bad]) << ", not "
                                     << int(c.rgb[bad]);
    }
}

} // namespace
} // namespace vxcodec::test
