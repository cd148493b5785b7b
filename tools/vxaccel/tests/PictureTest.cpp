// Pictures through the server: JPEG, PNG and GIF recompressed into codec 2 at the fidelity the
// request's quality factor asks for (a WebP quality, and a floor no picture falls below) and
// checked with libwebp, and the pictures that must go as they came
// (transparent, animated, not smaller, not a picture) sent unchanged.
#include "tools/vxaccel/Codec2.h"
#include "tools/vxaccel/PictureFile.h"
#include "tools/vxaccel/SsimEstimate.h"
#include "tools/vxaccel/tests/HttpExchange.h"
#include "tools/vxaccel/tests/TestOrigin.h"
#include "tools/vxaccel/tests/TestServer.h"

#include <gtest/gtest.h>
// jpeglib.h uses FILE and size_t without declaring them.
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <cstdlib>
#include <random>

namespace vxaccel::test {
namespace {

std::uint32_t Load32(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A photo-like picture: gradients, edges and some noise.
RgbPicture Photo(std::uint32_t width, std::uint32_t height) {
    RgbPicture picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* px = &picture.rgb[(std::size_t{y} * width + x) * 3];
            const int noise = static_cast<int>(random() % 9) - 4;
            px[0] =
                static_cast<std::uint8_t>(std::clamp<int>(static_cast<int>(x * 255 / width) + noise, 0, 255));
            px[1] = static_cast<std::uint8_t>(
                std::clamp<int>(static_cast<int>(y * 255 / height) + noise, 0, 255));
            px[2] = (x / 24 + y / 24) % 2 ? 190 : 60;
        }
    }
    return picture;
}

std::string Jpeg(const RgbPicture& picture, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = picture.width;
    cinfo.image_height = picture.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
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
            pixels.push_back(i / 3 < picture.width && i % 2 ? 0 : 255);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// 1 x 1 GIFs of two colours (white, black): one frame of colour 0, with or without colour 0 as the
// transparent one, and an animation of two such frames.
std::string Gif(bool transparent, int frames) {
    std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        gif += std::string("\x21\xF9\x04", 3) + (transparent ? '\x01' : '\x00') +
               std::string("\x00\x00\x00\x00", 4);
        gif += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
    }
    return gif + "\x3B";
}

TEST(Codec2Quality, TheFactorMapsToAWebPQualityAndAFloor) {
    const struct {
        std::optional<std::string_view> factor;
        int quality;
        double floor;
    } cases[] = {{std::nullopt, 40, 0.875}, {"", 40, 0.875},    {"0", 40, 0.875},     {"50", 40, 0.875},
                 {"100", 80, 0.95},         {"1", 1, 0.8015},   {"40", 32, 0.86},     {"40.5", 32, 0.86075},
                 {"250", 80, 0.95},         {"abc", 40, 0.875}, {" 75 ", 60, 0.9125}, {"-5", 40, 0.875}};
    for (const auto& c : cases) {
        const codec2::Fidelity fidelity = codec2::FidelityFor(c.factor);
        EXPECT_EQ(fidelity.webpQuality, c.quality) << (c.factor ? *c.factor : "none");
        EXPECT_NEAR(fidelity.floorSsim, c.floor, 1e-9) << (c.factor ? *c.factor : "none");
    }
}

// A picture that reaches the floor at the quality asked for gets that quality; one that does not gets
// the smallest quality that reaches it.
TEST(Codec2Quality, APictureBelowTheFloorGetsAHigherQuality) {
    const RgbPicture photo = Photo(320, 240);
    const SsimEstimate estimate(photo);
    const struct {
        codec2::Fidelity fidelity;
        bool raised;
    } cases[] = {{{30, 0.5}, false}, {{30, 0.97}, true}};
    for (const auto& c : cases) {
        const codec2::Encoded encoded = codec2::Encode(photo, c.fidelity);
        EXPECT_EQ(encoded.webpQuality > 30, c.raised);
        EXPECT_EQ(Load32(encoded.container, 24), static_cast<std::uint32_t>(encoded.webpQuality));
        const std::string_view webp = std::string_view(encoded.container).substr(32);
        int width = 0, height = 0;
        std::uint8_t* rgb =
            WebPDecodeRGB(reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size(), &width, &height);
        ASSERT_NE(rgb, nullptr);
        EXPECT_GE(estimate.Against(rgb), c.fidelity.floorSsim);
        WebPFree(rgb);
        if (c.raised) { // one step less would not reach the floor
            const codec2::Encoded lower = codec2::Encode(photo, {encoded.webpQuality - 1, 0});
            std::uint8_t* less =
                WebPDecodeRGB(reinterpret_cast<const std::uint8_t*>(lower.container.data() + 32),
                              lower.container.size() - 32, &width, &height);
            EXPECT_LT(estimate.Against(less), c.fidelity.floorSsim);
            WebPFree(less);
        }
    }
}

TEST(PictureFile, WhatMustKeepItsOwnFormIsKept) {
    const RgbPicture photo = Photo(64, 48);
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
            EXPECT_EQ(read.keep, "");
            EXPECT_EQ(read.picture.rgb.size(), std::size_t{read.picture.width} * read.picture.height * 3);
        }
    }
}

class Pictures : public testing::Test {
protected:
    Pictures()
        : m_server("authenticate = no\nallow_origins = 127.0.0.1:" + std::to_string(m_origin.Port()) + "\n") {
    }

    HttpReply Fetch(const std::string& path, const std::string& type, const std::string& file) {
        m_origin.Serve(path, [response = LengthResponse(type, file)](const SeenRequest&, int fd) {
            WriteAll(fd, response);
        });
        return Exchange(m_client, Get("http://127.0.0.1:" + std::to_string(m_origin.Port()) + path));
    }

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
        EXPECT_EQ(reply.Field("Content-Type"), c.type);
        EXPECT_EQ(reply.Field("Content-Length"), std::to_string(reply.body.size()));
        ASSERT_TRUE(reply.body.starts_with("VLX2"));
        EXPECT_LT(reply.body.size(), c.file.size());
        const std::string_view body = reply.body;
        EXPECT_EQ(Load32(body, 4), body.size());
        EXPECT_EQ(Load32(body, 8), 1u | 32u << 16); // version 1, header size 32
        EXPECT_EQ(Load32(body, 12), 54 + ((320 * 3 + 3) & ~3u) * 240);
        EXPECT_EQ(Load32(body, 16), 320u);
        EXPECT_EQ(Load32(body, 20), 240u);
        EXPECT_GE(Load32(body, 24), 32u); // TQ 40, raised when below the floor
        EXPECT_LE(Load32(body, 24), 95u);
        EXPECT_EQ(Load32(body, 28), 2u);

        int width = 0, height = 0;
        std::uint8_t* rgb = WebPDecodeRGB(reinterpret_cast<const std::uint8_t*>(body.data() + 32),
                                          body.size() - 32, &width, &height);
        ASSERT_NE(rgb, nullptr);
        ASSERT_EQ(width, 320);
        ASSERT_EQ(height, 240);
        double difference = 0;
        for (std::size_t i = 0; i < photo.rgb.size(); ++i) {
            difference += std::abs(rgb[i] - photo.rgb[i]);
        }
        WebPFree(rgb);
        EXPECT_LT(difference / static_cast<double>(photo.rgb.size()), 12.0);
        EXPECT_TRUE(m_server.WaitForStats(std::string(" body=codec2 ")).size() > 0);
    }
}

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
