// Pictures through the server: JPEG, PNG and GIF recompressed into codec 2 at the fidelity the
// request's quality factor asks for (an AV1 quantizer, and a floor no picture falls below) and
// checked with libavif, and the pictures that must go as they came
// (transparent, animated, not smaller, not a picture) sent unchanged.
#include "tools/vxaccel/Codec2.h"
#include "tools/vxaccel/PictureFile.h"
#include "tools/vxaccel/SsimEstimate.h"
#include "tools/vxaccel/tests/HttpExchange.h"
#include "tools/vxaccel/tests/TestOrigin.h"
#include "tools/vxaccel/tests/TestServer.h"

#include <gtest/gtest.h>
// jpeglib.h uses FILE and size_t without declaring them.
#include <avif/avif.h>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <random>

namespace vxaccel::test {
namespace {

// Reads a little-endian number whatever the byte order of the machine. The top byte is widened to
// unsigned before the shift, because as an int a value of 128 or more would run into the sign bit.
// Nothing checks the length: four bytes must exist from at onwards.
std::uint32_t Load32(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The pixels of an AVIF file (libavif), empty when it does not decode.
std::vector<std::uint8_t> DecodeAvif(std::string_view avif, std::uint32_t& width, std::uint32_t& height) {
    // There is no early return below, so both C objects reach their destroy calls when decoding
    // fails as well.
    avifDecoder* decoder = avifDecoderCreate();
    avifImage* image = avifImageCreateEmpty();
    std::vector<std::uint8_t> pixels;
    if (avifDecoderReadMemory(decoder, image, reinterpret_cast<const std::uint8_t*>(avif.data()),
                              avif.size()) == AVIF_RESULT_OK) {
        // The caller's width and height change only after a successful decode; on failure they
        // keep their old values, and the empty result is the sign to look at.
        width = image->width;
        height = image->height;
        pixels.resize(std::size_t{width} * height * 3);
        avifRGBImage rgb;
        // The defaults take the size from the image but choose RGBA and the image's own depth, so
        // format and depth have to be set after this call. Rows are packed without padding, to
        // match RgbPicture.
        avifRGBImageSetDefaults(&rgb, image);
        rgb.format = AVIF_RGB_FORMAT_RGB;
        rgb.depth = 8;
        rgb.pixels = pixels.data();
        rgb.rowBytes = width * 3;
        // A failed colour conversion is reported like a failed decode, by an empty vector.
        if (avifImageYUVToRGB(image, &rgb) != AVIF_RESULT_OK) {
            pixels.clear();
        }
    }
    avifImageDestroy(image);
    avifDecoderDestroy(decoder);
    return pixels;
}

// A photo-like picture: gradients, edges and some noise.
RgbPicture Photo(std::uint32_t width, std::uint32_t height) {
    RgbPicture picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    // The fixed seed gives the same picture on every run, and the standard prescribes the sequence
    // of this generator, so sizes and quantizers do not vary with the random numbers.
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* px = &picture.rgb[(std::size_t{y} * width + x) * 3];
            // The remainder is 0 to 8, so the noise is -4 to 4.
            const int noise = static_cast<int>(random() % 9) - 4;
            // Red rises from left to right. Noise can push it out of range at both ends: at width
            // 160 the last column gives 253, and 253 + 4 is 257. Without the clamp the cast would
            // wrap that to 1, a dark speck in a bright area.
            px[0] =
                static_cast<std::uint8_t>(std::clamp<int>(static_cast<int>(x * 255 / width) + noise, 0, 255));
            px[1] = static_cast<std::uint8_t>(
                std::clamp<int>(static_cast<int>(y * 255 / height) + noise, 0, 255));
            // Blue is a checkerboard of 24-pixel squares without noise, which supplies the hard
            // edges.
            px[2] = (x / 24 + y / 24) % 2 ? 190 : 60;
        }
    }
    return picture;
}

std::string Jpeg(const RgbPicture& picture, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before the compressor is created, since creation itself
    // can report errors. The standard one ends the program on a fatal error, which is why no call
    // below is checked.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the memory and enlarges it as needed.
    // Both variables are final only after jpeg_finish_compress, and the memory belongs to the
    // caller, who releases it with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = picture.width;
    cinfo.image_height = picture.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also install tables for a
    // standard quality, so the requested quality has to come afterwards or it would be
    // overwritten.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<std::uint8_t*>(&picture.rgb[std::size_t{cinfo.next_scanline} * picture.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

// With `alpha`, every other pixel of the first row is transparent.
std::string Png(const RgbPicture& picture, bool alpha) {
    std::vector<std::uint8_t> pixels;
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
        pixels.insert(pixels.end(), &picture.rgb[i], &picture.rgb[i] + 3);
        if (alpha) {
            // i counts bytes in steps of three, so i / 3 is the pixel index. As 3 is odd, i is odd
            // exactly for odd pixels: i = 0 is opaque, i = 3 (pixel 1) transparent, i = 6 opaque
            // again.
            pixels.push_back(i / 3 < picture.width && i % 2 ? 0 : 255);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Without a destination this call only works out the size needed. The second call writes the
    // file and updates size, to which the string is then cut. A row stride of 0 means tightly
    // packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// 1 x 1 GIFs of two colours (white, black): one frame of colour 0, with or without colour 0 as the
// transparent one, and an animation of two such frames.
std::string Gif(bool transparent, int frames) {
    // The explicit lengths here and below are needed because the data contains zero bytes, at
    // which a plain C string would end.
    std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        // The conditional yields a single char, and appending a char keeps it even when it is
        // zero, so both variants have the same length.
        gif += std::string("\x21\xF9\x04", 3) + (transparent ? '\x01' : '\x00') +
               std::string("\x00\x00\x00\x00", 4);
        gif += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
    }
    return gif + "\x3B";
}

// The rows fit two straight lines through factor 50: quantizer 36 - 0.6 * (factor - 50) and floor
// 0.87 + 0.0015 * (factor - 50). Factor 40.5 gives 41.7, rounded to 42, and 0.85575; factor 1
// gives 65.4, capped at 63. Factors above 100 count as 100, surrounding spaces are ignored, and a
// missing, unreadable, zero or negative factor counts as 50.
TEST(Codec2Quality, TheFactorMapsToAQuantizerAndAFloor) {
    const struct {
        std::optional<std::string_view> factor;
        int quantizer;
        double floor;
    } cases[] = {{std::nullopt, 36, 0.87}, {"", 36, 0.87},    {"0", 36, 0.87},      {"50", 36, 0.87},
                 {"100", 6, 0.945},        {"1", 63, 0.7965}, {"40", 42, 0.855},    {"40.5", 42, 0.85575},
                 {"250", 6, 0.945},        {"abc", 36, 0.87}, {" 75 ", 21, 0.9075}, {"-5", 36, 0.87}};
    for (const auto& c : cases) {
        const codec2::Fidelity fidelity = codec2::FidelityFor(c.factor);
        EXPECT_EQ(fidelity.quantizer, c.quantizer) << (c.factor ? *c.factor : "none");
        EXPECT_NEAR(fidelity.floorSsim, c.floor, 1e-9) << (c.factor ? *c.factor : "none");
    }
}

// A picture that reaches the floor at the quantizer asked for gets that quantizer; one that does
// not gets the coarsest finer one that reaches it.
TEST(Codec2Quality, APictureBelowTheFloorGetsAFinerQuantizer) {
    const RgbPicture photo = Photo(160, 120);
    const SsimEstimate estimate(photo);
    // Both rows ask for quantizer 40. A floor of 0.5 is met at once, so 40 stands; 0.97 is not, so
    // the encoder has to go lower, which is finer.
    const struct {
        codec2::Fidelity fidelity;
        bool refined;
    } cases[] = {{{40, 0.5}, false}, {{40, 0.97}, true}};
    for (const auto& c : cases) {
        const codec2::Encoded encoded = codec2::Encode(photo, c.fidelity);
        EXPECT_EQ(encoded.quantizer < 40, c.refined);
        // The container must carry the quantizer really used, not the one asked for.
        EXPECT_EQ(Load32(encoded.container, 24), static_cast<std::uint32_t>(encoded.quantizer));
        std::uint32_t width = 0, height = 0;
        // The AVIF file starts right after the 32-byte container header.
        const auto pixels = DecodeAvif(std::string_view(encoded.container).substr(32), width, height);
        ASSERT_FALSE(pixels.empty());
        EXPECT_GE(estimate.Against(pixels.data()), c.fidelity.floorSsim);
        if (c.refined) { // one step coarser would not reach the floor
            // With a floor of 0 the quantizer asked for is expected to stand, so this shows the
            // picture one step coarser. If that also reached the floor, the encoder would have
            // gone finer than necessary.
            const codec2::Encoded coarser = codec2::Encode(photo, {encoded.quantizer + 1, 0});
            const auto less = DecodeAvif(std::string_view(coarser.container).substr(32), width, height);
            EXPECT_LT(estimate.Against(less.data()), c.fidelity.floorSsim);
        }
    }
}

TEST(PictureFile, WhatMustKeepItsOwnFormIsKept) {
    const RgbPicture photo = Photo(64, 48);
    // The last two files cannot be read at all: a JPEG cut after 300 bytes, and a BMP signature
    // followed by zeros. They too must come back with a reason in keep, not with an exception.
    const struct {
        const char* name;
        std::string file;
        const char* kept; // a word of the reason, or nullptr when the picture is read
    } cases[] = {
        {"jpeg", Jpeg(photo, 90), nullptr},
        {"png", Png(photo, false), nullptr},
        {"gif", Gif(false, 1), nullptr},
        {"transparent png", Png(photo, true), "transparent"},
        {"transparent gif", Gif(true, 1), "transparent"},
        {"animated gif", Gif(false, 2), "animated"},
        {"cut jpeg", Jpeg(photo, 90).substr(0, 300), "JPEG"},
        {"bmp", "BM" + std::string(100, '\0'), "not a JPEG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureRead read = ReadPicture(c.file);
        if (c.kept) {
            EXPECT_NE(read.keep.find(c.kept), std::string::npos) << read.keep;
        } else {
            // An empty keep is what marks the picture as read; only then does rgb have to hold
            // three bytes for each pixel.
            EXPECT_EQ(read.keep, "");
            EXPECT_EQ(read.picture.rgb.size(), std::size_t{read.picture.width} * read.picture.height * 3);
        }
    }
}

// Gives each test its own origin, server and client connection. The server's allow-list holds
// nothing but this origin's port, and authentication is off so that the client can send requests
// without logging in.
class Pictures : public testing::Test {
protected:
    Pictures()
        : m_server("authenticate = no\nallow_origins = 127.0.0.1:" + std::to_string(m_origin.Port()) + "\n") {
    }

    // Publishes the file at the origin and then requests it through the server. The handler owns
    // its copy of the response, so it stays valid after this function returns. The fetches of a
    // test share one client, and each row uses a path of its own.
    HttpReply Fetch(const std::string& path, const std::string& type, const std::string& file) {
        m_origin.Serve(path, [response = LengthResponse(type, file)](const SeenRequest&, int fd) {
            WriteAll(fd, response);
        });
        return Exchange(m_client, Get("http://127.0.0.1:" + std::to_string(m_origin.Port()) + path));
    }

    // The order of these members matters: the server's configuration contains the origin's port
    // and the client connects to the server's, so each must exist before the next. Destruction
    // runs the other way, client first.
    TestOrigin m_origin;
    TestServer m_server;
    WireClient m_client{m_server.Port()};
};

TEST_F(Pictures, AreRecompressedIntoCodec2AtTheRequestsQuality) {
    const RgbPicture photo = Photo(320, 240);
    const struct {
        const char* name;
        const char* type;
        std::string file;
    } cases[] = {{"jpeg", "image/jpeg", Jpeg(photo, 92)}, {"png", "image/png", Png(photo, false)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = Fetch(std::string("/") + c.name, c.type, c.file);
        ASSERT_EQ(reply.status, 200);
        // The type stays that of the original picture although the body is now codec 2, so a
        // client has to recognise the container by its first bytes.
        EXPECT_EQ(reply.Field("Content-Type"), c.type);
        EXPECT_EQ(reply.Field("Content-Length"), std::to_string(reply.body.size()));
        ASSERT_TRUE(reply.body.starts_with("VLX2"));
        EXPECT_LT(reply.body.size(), c.file.size());
        const std::string_view body = reply.body;
        // The container's own length field counts the header as well, so it equals the whole body.
        EXPECT_EQ(Load32(body, 4), body.size());
        EXPECT_EQ(Load32(body, 8), 1u | 32u << 16); // version 1, header size 32
        // Rows are rounded up to a multiple of four bytes. Here 320 * 3 = 960 already is one, so
        // the value is 54 + 960 * 240 = 230454.
        EXPECT_EQ(Load32(body, 12), 54 + ((320 * 3 + 3) & ~3u) * 240);
        EXPECT_EQ(Load32(body, 16), 320u);
        EXPECT_EQ(Load32(body, 20), 240u);
        // Factor 40 maps to quantizer 42 in the table further up, and meeting the floor can only
        // lower it.
        EXPECT_LE(Load32(body, 24), 42u); // TQ 40, finer when below the floor
        EXPECT_GE(Load32(body, 24), 2u);
        EXPECT_EQ(Load32(body, 28), 2u);

        std::uint32_t width = 0, height = 0;
        const auto rgb = DecodeAvif(body.substr(32), width, height);
        // Must stop the test on a mismatch, because the loop below indexes rgb by the size of the
        // photo and a failed decode returns no pixels.
        ASSERT_EQ(rgb.size(), photo.rgb.size());
        ASSERT_EQ(width, 320u);
        ASSERT_EQ(height, 240u);
        // Mean absolute difference per colour byte, on a scale of 0 to 255. It is taken against
        // the photo, not the file sent, so for the JPEG row it includes the loss of that first
        // compression too.
        double difference = 0;
        for (std::size_t i = 0; i < photo.rgb.size(); ++i) {
            difference += std::abs(rgb[i] - photo.rgb[i]);
        }
        EXPECT_LT(difference / static_cast<double>(photo.rgb.size()), 12.0);
        EXPECT_TRUE(m_server.WaitForStats(std::string(" body=codec2 ")).size() > 0);
    }
}

// Keeping a picture is not an error for the client: it gets status 200 and the origin's bytes. The
// last row shows that a declared type of image/jpeg is not enough, since 5000 letters x do not
// decode as a picture.
TEST_F(Pictures, ThatMustKeepTheirFormOrWouldNotShrinkComeAsTheyWere) {
    const struct {
        const char* name;
        const char* type;
        std::string file;
    } cases[] = {
        {"transparent", "image/png", Png(Photo(64, 48), true)},
        {"animated", "image/gif", Gif(false, 2)},
        // One pixel: a container is larger than the GIF.
        {"tiny", "image/gif", Gif(false, 1)},
        // Named a JPEG, but not one.
        {"misnamed", "image/jpeg", std::string(5000, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = Fetch(std::string("/") + c.name, c.type, c.file);
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, c.file);
        EXPECT_EQ(reply.Field("Content-Length"), std::to_string(c.file.size()));
    }
}

} // namespace
} // namespace vxaccel::test
