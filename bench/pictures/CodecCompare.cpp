// The private picture format's inner codec, WebP against AVIF (libavif), at
// matched fidelity on the corpus's opaque pictures: each picture is encoded
// at a range of settings of each codec, its SSIM against the original and its
// encode and decode times measured; per picture the bytes at each target SSIM
// are interpolated between the settings that bracket it, and summed.
//
//   vxbench_codecs CORPUS_DIR
#include "plugins/codec/image/Picture.h"
#include "tests/support/vxtest_ssim.h"

#include <avif/avif.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// BytesAt looks these up one by one, and a picture must reach all of them in both codecs to enter
// the sums.
constexpr double kTargets[] = {0.90, 0.93, 0.95, 0.97};

// The outcome of one encode and decode at one setting. BytesAt uses the size and the SSIM; the two
// times only go into the means.
struct Point {
    double ssim = 0;
    size_t bytes = 0;
    double encodeMs = 0, decodeMs = 0;
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Encodes and decodes in memory and times the two calls apart. The result is empty when either
// step fails, and the caller then just has one point fewer on its curve.
std::optional<Point> Webp(const vxcodec::Picture& p, int quality) {
    uint8_t* out = nullptr;
    const auto t0 = Clock::now();
    // The stride is width * 3 because the rows are packed RGB without padding. A size of 0 means
    // that the encode failed, and the decode is then not tried.
    const size_t size = WebPEncodeRGB(p.rgb.data(), static_cast<int>(p.width), static_cast<int>(p.height),
                                      static_cast<int>(p.width * 3), static_cast<float>(quality), &out);
    const auto t1 = Clock::now();
    int w = 0, h = 0;
    uint8_t* rgb = size ? WebPDecodeRGB(out, size, &w, &h) : nullptr;
    const auto t2 = Clock::now();
    std::optional<Point> point;
    // The decoded buffer carries no length of its own. The source's size is used for it, which
    // holds because the decoded picture has the same width, height and three bytes per pixel.
    if (rgb)
        point = Point{vxtest::SsimRgb(p.rgb, {rgb, p.rgb.size()}, p.width, p.height), size, Ms(t1 - t0),
                      Ms(t2 - t1)};
    // The library allocated both buffers and the caller owns them. They are freed only here, after
    // SsimRgb has read the decoded pixels.
    WebPFree(out);
    WebPFree(rgb);
    return point;
}

// quantizer 0 (best) to 63 (coarsest), 4:2:0 as WebP, speed 6 (libavif's default balance).
std::optional<Point> Avif(const vxcodec::Picture& p, int quantizer) {
    avifImage* image =
        avifImageCreate(static_cast<int>(p.width), static_cast<int>(p.height), 8, AVIF_PIXEL_FORMAT_YUV420);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_RGB;
    // The same structure describes input and output pixels, so its pointer is not const; the
    // conversion to YUV only reads through it.
    rgb.pixels = const_cast<uint8_t*>(p.rgb.data());
    rgb.rowBytes = p.width * 3;
    std::optional<Point> point;
    avifRWData encoded = AVIF_DATA_EMPTY;
    avifEncoder* encoder = avifEncoderCreate();
    // Equal bounds pin the quantizer, so each point belongs to exactly one setting.
    encoder->minQuantizer = encoder->maxQuantizer = quantizer;
    encoder->speed = 6;
    const auto t0 = Clock::now();
    // The conversion from RGB is inside the timed part, as it is in WebPEncodeRGB, so both encode
    // times cover the same work.
    const bool ok = avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK &&
                    avifEncoderWrite(encoder, image, &encoded) == AVIF_RESULT_OK;
    const auto t1 = Clock::now();
    if (ok) {
        avifImage* decoded = avifImageCreateEmpty();
        avifDecoder* decoder = avifDecoderCreate();
        avifRGBImage out;
        std::vector<uint8_t> pixels(p.rgb.size());
        const bool read =
            avifDecoderReadMemory(decoder, decoded, encoded.data, encoded.size) == AVIF_RESULT_OK;
        if (read) {
            avifRGBImageSetDefaults(&out, decoded);
            out.format = AVIF_RGB_FORMAT_RGB;
            out.pixels = pixels.data();
            out.rowBytes = p.width * 3;
        }
        // The conversion back to RGB counts as decoding, as in WebPDecodeRGB. It runs only after a
        // successful read, since out is filled in only then.
        const bool converted = read && avifImageYUVToRGB(decoded, &out) == AVIF_RESULT_OK;
        const auto t2 = Clock::now();
        if (converted)
            point = Point{vxtest::SsimRgb(p.rgb, pixels, p.width, p.height), encoded.size, Ms(t1 - t0),
                          Ms(t2 - t1)};
        // Reached whether or not the read or the conversion worked, so a failed decode leaks
        // neither object.
        avifDecoderDestroy(decoder);
        avifImageDestroy(decoded);
    }
    avifEncoderDestroy(encoder);
    avifRWDataFree(&encoded);
    avifImageDestroy(image);
    return point;
}

// The bytes at a target SSIM, between the two settings that bracket it (points sorted by bytes).
std::optional<double> BytesAt(std::vector<Point> points, double target) {
    // Takes its own copy of the points, so sorting leaves the caller's order alone. With
    // neighbours of 10000 bytes at SSIM 0.94 and 14000 at 0.96, a target of 0.95 lies halfway and
    // gives 12000. Fewer than two points, or a target outside the curve, gives no value.
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.bytes < b.bytes; });
    for (size_t i = 1; i < points.size(); ++i) {
        const Point &a = points[i - 1], &b = points[i];
        // The strict comparison of the two SSIM values keeps the divisor above zero. Where the
        // curve is not monotonic, the pair with the fewest bytes that brackets the target wins.
        if (a.ssim <= target && b.ssim >= target && b.ssim > a.ssim)
            return a.bytes + (static_cast<double>(b.bytes) - a.bytes) * (target - a.ssim) / (b.ssim - a.ssim);
    }
    return std::nullopt;
}

// Bytes are summed per target, times over every setting that was run. The number of runs is
// therefore the divisor for the mean times, not the number of pictures.
struct Sums {
    double bytes[std::size(kTargets)] = {};
    double encodeMs = 0, decodeMs = 0;
    int runs = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vxbench_codecs CORPUS_DIR\n");
        return 2;
    }
    // libavif picks among the AV1 encoders it was built with, and the AVIF figures depend on which
    // one that is.
    std::printf("AV1 encoder: %s\n\n", avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE));
    Sums webp, avif;
    int pictures = 0;
    size_t origin = 0;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(argv[1]))
        paths.push_back(entry.path());
    // Directory iteration has no defined order; sorting keeps the list of skipped pictures the
    // same from run to run.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        const std::string ext = path.extension().string();
        if (ext != ".jpg" && ext != ".png")
            continue;
        std::ifstream in(path, std::ios::binary);
        const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The name is looked for in the file's bytes as well as at the start of the file name;
        // rfind with position 0 is a test for a prefix.
        if (file.find("logo_transparent") != std::string::npos ||
            path.filename().string().rfind("logo_transparent", 0) == 0)
            continue; // pictures with transparency go as they came
        const vxcodec::Picture picture =
            vxcodec::DecodePicture({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
        if (picture.width < 16 || picture.height < 16)
            continue;
        std::vector<Point> w, a;
        // 19 WebP qualities from 5 to 95, then 15 AVIF quantizers from 60 down to 4. The scales
        // run in opposite directions, so both loops go from coarse to fine.
        for (int q = 5; q <= 95; q += 5)
            if (auto point = Webp(picture, q))
                w.push_back(*point);
        for (int q = 60; q >= 4; q -= 4)
            if (auto point = Avif(picture, q))
                a.push_back(*point);
        // Only pictures where both codecs bracket every target count, so the sums compare like with like.
        std::vector<double> wb, ab;
        // Stopping at the first target that one codec misses leaves wb shorter than kTargets,
        // which the size test below takes as the sign to skip the picture.
        for (double target : kTargets) {
            const auto x = BytesAt(w, target), y = BytesAt(a, target);
            if (!x || !y)
                break;
            wb.push_back(*x);
            ab.push_back(*y);
        }
        if (wb.size() != std::size(kTargets)) {
            std::printf("skipped %s: a target outside a codec's range\n", path.filename().c_str());
            continue;
        }
        // Everything is added only past the skip test, so the origin bytes, both codecs' bytes and
        // the times all cover the same pictures.
        ++pictures;
        origin += file.size();
        for (size_t t = 0; t < std::size(kTargets); ++t)
            webp.bytes[t] += wb[t], avif.bytes[t] += ab[t];
        for (const Point& p : w)
            webp.encodeMs += p.encodeMs, webp.decodeMs += p.decodeMs, ++webp.runs;
        for (const Point& p : a)
            avif.encodeMs += p.encodeMs, avif.decodeMs += p.decodeMs, ++avif.runs;
    }
    std::printf("%d pictures, %zu bytes from the origin\n\n| codec |", pictures, origin);
    for (double target : kTargets)
        std::printf(" bytes at SSIM %.2f |", target);
    std::printf(" encode ms (mean) | decode ms (mean) |\n|---|");
    for (size_t t = 0; t < std::size(kTargets); ++t)
        std::printf("---|");
    std::printf("---|---|\n");
    // The pairs hold pointers to the sums, so one row format serves both codecs.
    for (const auto& [name, sums] : {std::pair{"WebP", &webp}, std::pair{"AVIF", &avif}}) {
        std::printf("| %s |", name);
        // The figure in brackets is the share of the origin's bytes: 0.400 means that the codec
        // needs 40% of what the origin's files take.
        for (size_t t = 0; t < std::size(kTargets); ++t)
            std::printf(" %.0f (%.3f) |", sums->bytes[t], sums->bytes[t] / static_cast<double>(origin));
        std::printf(" %.1f | %.1f |\n", sums->encodeMs / sums->runs, sums->decodeMs / sums->runs);
    }
    std::printf("\nAVIF / WebP bytes:");
    // A ratio below 1 means that AVIF needs fewer bytes than WebP at that SSIM.
    for (size_t t = 0; t < std::size(kTargets); ++t)
        std::printf(" %.3f", avif.bytes[t] / webp.bytes[t]);
    std::printf("\n");
    return 0;
}
