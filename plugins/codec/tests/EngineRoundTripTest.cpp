// The reference engines driven as their callers drive them: a compressor's
// output, announced with its exact size, decodes back through the engine of
// its codec number, whatever the sizes of the pieces written.
#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/brotli/BrotliEngine.h"
#include "plugins/codec/common/BodyHeader.h"
#include "plugins/codec/deflate/DeflateEngine.h"
#include "plugins/codec/image/BmpImage.h"
#include "plugins/codec/image/ImageEngine.h"
#include "plugins/codec/image/Picture.h"
#include "plugins/codec/tests/TestPictures.h"
#include "plugins/codec/tests/TestStreams.h"
#include "plugins/codec/zstd/ZstdEngine.h"

#include <avif/avif.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace vxcodec::test {
namespace {

// Has the signature of LosslessEngine::make, so an instantiation can serve as a test parameter.
// The caller owns the reference and gives it up with Release.
template <class TEngine> IVPEngine* NewEngine() {
    return new TEngine;
}

uint32_t Get32(const std::vector<uint8_t>& d, size_t at) {
    // Reads a little-endian number: the bytes 34 00 00 00 (hex) give 52. Each byte is widened to
    // unsigned before the shift, because a byte of 0x80 or more shifted by 24 would not fit a
    // signed int. The caller makes sure that four bytes are there.
    return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
           static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// Writes data in pieces of random size (1 to 5000 bytes), then the end.
HRESULT WriteInPieces(IVPEngine* engine, const std::vector<uint8_t>& data, unsigned seed, size_t first = 0) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> size(1, 5000);
    size_t at = 0;
    while (at < data.size()) {
        // A non-zero first fixes the length of the first piece only; later pieces are random. The
        // minimum also caps it, so a body shorter than first goes out in one piece.
        const size_t n = std::min(data.size() - at, at == 0 && first ? first : size(random));
        ULONG written = 0;
        // Stops at the first failure without sending the end marker, so a caller can still send it
        // and see what the engine answers.
        if (HRESULT hr = engine->Write(data.data() + at, static_cast<ULONG>(n), &written); FAILED(hr))
            return hr;
        // An engine must take each piece whole, since the loop does not offer a remainder again.
        EXPECT_EQ(written, n);
        at += n;
    }
    ULONG written = 0;
    // Empty data skips the loop, and the engine sees nothing but the end marker.
    return engine->Write(nullptr, 0, &written);
}

std::vector<uint8_t> Compress(IVPEngine* engine, const std::vector<uint8_t>& input, int qf, unsigned seed) {
    RecordingCompCtl owner;
    VPENGINE_INITDATA init{};
    init.nQualityFactor = qf;
    init.dwMode = VPENGINE_MODE_COMPRESS;
    init.pCompCtl = &owner;
    EXPECT_EQ(engine->Init(&init, 0, nullptr), S_OK);
    EXPECT_EQ(WriteInPieces(engine, input, seed), S_OK);
    // Type 1 with the delayed mode offered, the exact size before any byte,
    // then the bytes and one end.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"CreateStream", "WriteReady"}));
    EXPECT_EQ(owner.type, static_cast<DWORD>(VPSTREAM_TYPE_COMPRESSED));
    EXPECT_TRUE(owner.offered & VPSTREAM_KIND_1);
    EXPECT_TRUE(owner.offered & VPSTREAM_MODE_DELAYED);
    EXPECT_NE(owner.source, static_cast<DWORD>(VPSTREAM_SOURCE_PASSTHROUGH));
    EXPECT_EQ(owner.bytesBeforeReady, 0u);
    EXPECT_EQ(owner.announced, owner.stream.Data().size());
    EXPECT_EQ(owner.stream.Ends(), 1);
    // CleanUp runs while owner, to which the engine was given a pointer, still exists. It also
    // leaves the engine ready for another Init, which the tests use to decode with the same
    // object.
    EXPECT_EQ(engine->CleanUp(), S_OK);
    return owner.stream.Bytes();
}

// The owner lives here and not inside Decompress, so it outlasts that call and the engine can
// still reach it when a test writes again or cleans up.
struct Decoded {
    HRESULT hr = S_OK;
    RecordingCompCtl owner;
};

// As the codec adapter does: the first 52 bytes in one piece, then the rest.
void Decompress(IVPEngine* engine, const std::vector<uint8_t>& body, DWORD mode, unsigned seed,
                Decoded& out) {
    // The mode is set before Init and the first write, because the engine asks the owner for its
    // stream as soon as it has read the header.
    out.owner.mode = mode;
    VPENGINE_INITDATA init{};
    init.dwMode = VPENGINE_MODE_DECOMPRESS;
    init.pCompCtl = &out.owner;
    // ASSERT can only be used in a function that returns void, which is why the result goes out
    // through a parameter.
    ASSERT_EQ(engine->Init(&init, sizeof init, nullptr), S_OK);
    out.hr = WriteInPieces(engine, body, seed, 52);
}

std::vector<uint8_t> Text(size_t n, unsigned seed) {
    // The words include the magic itself, so the decoded text contains it many times over and must
    // not be mistaken for a new header.
    static const char* words[] = {"accelerator ", "channel ", "<p>",  "</p>\n",
                                  "compressed ",  "body ",    "VLX2 "};
    // The generator's sequence is fixed by the C++ standard and the remainder is taken directly,
    // so a seed gives the same text on every platform.
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < n)
        text += words[random() % 7];
    text.resize(n);
    return {text.begin(), text.end()};
}

// The lossless engines: deflate, brotli and Zstandard.
struct LosslessEngine {
    const char* name;
    IVPEngine* (*make)();
    uint32_t codec;
};

// googletest finds this by argument lookup and prints the engine's name in failure messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const LosslessEngine& e, std::ostream* out) {
    *out << e.name;
}

class Lossless : public testing::TestWithParam<LosslessEngine> {};

TEST_P(Lossless, RoundTripIsByteExactInEveryOutputMode) {
    IVPEngine* engine = GetParam().make();
    // The sizes include the empty text, a single byte, and 51, one byte less than the 52-byte
    // header; the two large ones take many pieces to write.
    for (size_t size : {size_t{0}, size_t{1}, size_t{51}, size_t{70000}, size_t{300000}}) {
        const std::vector<uint8_t> text = Text(size, static_cast<unsigned>(size));
        const std::vector<uint8_t> body = Compress(engine, text, 40, 1);
        // Guards the reads below: the codec number occupies bytes 28 to 31.
        ASSERT_GE(body.size(), 32u);
        EXPECT_EQ(std::memcmp(body.data(), "VLX2", 4), 0);
        EXPECT_EQ(Get32(body, 28), GetParam().codec);
        // The number at offset 4 is the size of the whole body, header included.
        EXPECT_EQ(Get32(body, 4), body.size());
        // Checked for the large texts only: one byte of text still needs the 52-byte header, so
        // small bodies are larger than their input.
        if (size >= 70000) {
            EXPECT_LT(body.size(), text.size() / 4);
        }
        for (DWORD mode : {VPSTREAM_MODE_DIRECT, VPSTREAM_MODE_DELAYED, VPSTREAM_MODE_STREAMING}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " mode " << mode);
            Decoded decoded;
            Decompress(engine, body, mode, static_cast<unsigned>(mode), decoded);
            EXPECT_EQ(decoded.hr, S_OK);
            EXPECT_EQ(decoded.owner.type, static_cast<DWORD>(VPSTREAM_TYPE_DECOMPRESSED));
            EXPECT_NE(decoded.owner.source, static_cast<DWORD>(VPSTREAM_SOURCE_PASSTHROUGH));
            EXPECT_EQ(decoded.owner.stream.Bytes(), text);
            EXPECT_EQ(decoded.owner.stream.Ends(), 1);
            // Nothing may reach the stream after its end, or a consumer that has closed the body
            // would get stray bytes.
            EXPECT_EQ(decoded.owner.stream.WritesAfterEnd(), 0);
            if (mode == VPSTREAM_MODE_DELAYED) {
                EXPECT_EQ(decoded.owner.announced, text.size());
                EXPECT_EQ(decoded.owner.bytesBeforeReady, 0u);
            }
            // The next round calls Init on the same engine, so each round has to clean up first.
            EXPECT_EQ(engine->CleanUp(), S_OK);
        }
    }
    engine->Release();
}

TEST_P(Lossless, DamagedBodiesFailWithTheCompressionFacility) {
    IVPEngine* engine = GetParam().make();
    const std::vector<uint8_t> body = Compress(engine, Text(5000, 7), 0, 2);
    auto corrupted = body;
    // The exclusive or flips four bits, so the byte is sure to change whatever its value was.
    corrupted[body.size() / 2] ^= 0x55;
    // The header still states the full size, so one missing byte must be reported as too little
    // data, whereas one extra byte is bad data.
    const std::vector<uint8_t> truncated(body.begin(), body.end() - 1);
    auto longer = body;
    longer.push_back(0);
    auto otherCodec = body;
    // Gives a codec number that differs from the engine's own in every case: 2 becomes 1, anything
    // else becomes 2. An engine must refuse a body meant for another one.
    otherCodec[28] = GetParam().codec == 2 ? 1 : 2;
    auto noMagic = body;
    noMagic[0] = 'X';
    auto prefixed = body;
    // With 7 spaces in front, the first piece of 52 bytes holds only 45 bytes of the header, so
    // the engine must also cope with a header split over two writes.
    prefixed.insert(prefixed.begin(), 7, ' '); // the magic may follow up to 19 bytes
    const struct {
        const char* name;
        std::vector<uint8_t> body;
        HRESULT hr;
    } cases[] = {
        {"corrupted", corrupted, VPENGINE_E_BADDATA}, {"truncated", truncated, VPENGINE_E_NOTENOUGHDATA},
        {"longer", longer, VPENGINE_E_BADDATA},       {"other codec", otherCodec, VPENGINE_E_BADDATA},
        {"no magic", noMagic, VPENGINE_E_BADDATA},    {"prefixed", prefixed, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded decoded;
        Decompress(engine, c.body, VPSTREAM_MODE_DELAYED, 3, decoded);
        EXPECT_EQ(decoded.hr, c.hr);
        // A failure sticks: the end marker answers the same.
        ULONG written = 0;
        if (FAILED(c.hr)) {
            EXPECT_EQ(engine->Write(nullptr, 0, &written), c.hr);
        }
        // Clears the stuck failure; without it the next case would start on an engine that already
        // failed.
        EXPECT_EQ(engine->CleanUp(), S_OK);
    }
    engine->Release();
}

// The last argument turns the engine's name into the end of each test name, so a run can be
// filtered by engine. googletest requires these names to be unique and to consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, Lossless,
                         testing::Values(LosslessEngine{"Deflate", NewEngine<DeflateEngine>, kDeflateCodec},
                                         LosslessEngine{"Brotli", NewEngine<BrotliEngine>, kBrotliCodec},
                                         LosslessEngine{"Zstd", NewEngine<ZstdEngine>, kZstdCodec}),
                         [](const testing::TestParamInfo<LosslessEngine>& info) { return info.param.name; });

TEST(ImageEngine, PicturesOfEveryInputFormatDecodeToABitmapOfTheirSize) {
    const Picture picture = TestPicture(96, 64);
    IVPEngine* engine = NewEngine<ImageEngine>();
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } inputs[] = {{"bmp", AsBmp(picture)}, {"png", AsPng(picture)}, {"jpeg", AsJpeg(picture)}};
    // The same engine and the same picture are used for each format, so a difference between the
    // rounds comes from the input decoder.
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::vector<uint8_t> body = Compress(engine, input.file, 90, 5);
        EXPECT_EQ(Get32(body, 28), kImageCodec);
        // The body must take less than a quarter of the plain bitmap, which shows that the picture
        // was re-encoded and not just wrapped.
        EXPECT_LT(body.size(), AsBmp(picture).size() / 4);

        Decoded decoded;
        Decompress(engine, body, VPSTREAM_MODE_DELAYED, 9, decoded);
        ASSERT_EQ(decoded.hr, S_OK);
        const RecordingCompCtl& owner = decoded.owner;
        ASSERT_TRUE(owner.hadParam);
        EXPECT_EQ(owner.param.dwWidth, 96u);
        EXPECT_EQ(owner.param.dwHeight, 64u);
        EXPECT_EQ(owner.param.dwSize, BmpImageSize(96, 64));
        EXPECT_STREQ(owner.param.szMimeType, "image/bmp");
        EXPECT_EQ(owner.announced, owner.param.dwSize);
        ASSERT_EQ(owner.stream.Data().size(), owner.param.dwSize);
        EXPECT_EQ(owner.stream.Bytes()[0], 'B');
        EXPECT_EQ(owner.stream.Bytes()[1], 'M');
        // WebP at quality 90 is lossy, and the JPEG input has already lost something, so closeness
        // is tested and not equality.
        EXPECT_LT(Difference(picture, owner.stream.Bytes()), 8.0);

        // The same image through ExtractBitmap.
        std::vector<uint8_t> extracted(owner.param.dwSize);
        EXPECT_EQ(engine->ExtractBitmap(extracted.data(), static_cast<DWORD>(extracted.size())), S_OK);
        EXPECT_EQ(extracted, owner.stream.Bytes());
        EXPECT_EQ(engine->CleanUp(), S_OK);
    }
    engine->Release();
}

TEST(ImageEngine, GifFirstFrameOnWhite) {
    // 1 x 1, two colours (white, black), the pixel is colour 0.
    const std::vector<uint8_t> gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                      0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                      0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    // Calls the decoder directly, with no WebP step after it, so the single pixel can be compared
    // exactly.
    const Picture decoded = DecodePicture(gif);
    EXPECT_EQ(decoded.width, 1u);
    EXPECT_EQ(decoded.height, 1u);
    EXPECT_EQ(decoded.rgb, (std::vector<uint8_t>{255, 255, 255}));
}

TEST(ImageEngine, QualityFactorTradesSizeForFidelity) {
    const Picture picture = TestPicture(160, 120);
    IVPEngine* engine = NewEngine<ImageEngine>();
    const std::vector<uint8_t> png = AsPng(picture);
    std::vector<size_t> sizes;
    std::vector<double> errors;
    // The picture goes in as PNG, which is lossless, so the measured error comes from the WebP
    // quality alone.
    for (int qf : {10, 50, 95}) {
        const std::vector<uint8_t> body = Compress(engine, png, qf, 3);
        Decoded decoded;
        Decompress(engine, body, VPSTREAM_MODE_DIRECT, 4, decoded);
        ASSERT_EQ(decoded.hr, S_OK);
        sizes.push_back(body.size());
        errors.push_back(Difference(picture, decoded.owner.stream.Bytes()));
        EXPECT_EQ(engine->CleanUp(), S_OK);
    }
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
    // Sizes must rise at every step, but for the error only the two ends, 10 and 95, are compared.
    EXPECT_GT(errors[0], errors[2]);
    engine->Release();
}

TEST(ImageEngine, BitmapBuildsUpWhileDataArrives) {
    const Picture picture = TestPicture(200, 150);
    IVPEngine* engine = NewEngine<ImageEngine>();
    const std::vector<uint8_t> body = Compress(engine, AsPng(picture), 80, 6);

    RecordingCompCtl owner;
    owner.mode = VPSTREAM_MODE_STREAMING;
    VPENGINE_INITDATA init{};
    init.dwMode = VPENGINE_MODE_DECOMPRESS;
    init.pCompCtl = &owner;
    ASSERT_EQ(engine->Init(&init, sizeof init, nullptr), S_OK);
    std::vector<uint8_t> bitmap(BmpImageSize(200, 150));
    // Before the header has arrived there is neither a size nor a bitmap, so the engine answers
    // that it needs more data.
    EXPECT_EQ(engine->ExtractBitmap(bitmap.data(), static_cast<DWORD>(bitmap.size())),
              VPENGINE_E_NOTENOUGHDATA);

    // The header alone already gives the owner its stream and the picture's size.
    ULONG written = 0;
    // 52 bytes are exactly the header. The engine sets up the whole grey bitmap from it and opens
    // the stream, but announces no size yet.
    ASSERT_EQ(engine->Write(body.data(), 52, &written), S_OK);
    EXPECT_EQ(owner.calls, std::vector<std::string>{"CreateStream"});
    EXPECT_EQ(engine->ExtractBitmap(bitmap.data(), static_cast<DWORD>(bitmap.size())), S_OK);
    EXPECT_EQ(bitmap[0], 'B');
    // A buffer one byte short is refused outright; the bitmap is never copied in part.
    EXPECT_EQ(engine->ExtractBitmap(bitmap.data(), static_cast<DWORD>(bitmap.size() - 1)), E_INVALIDARG);

    // Writes everything between the header and the last 100 bytes, so the picture is nearly but
    // not quite complete.
    ASSERT_EQ(engine->Write(body.data() + 52, static_cast<ULONG>(body.size() - 52 - 100), &written), S_OK);
    EXPECT_EQ(engine->ExtractBitmap(bitmap.data(), static_cast<DWORD>(bitmap.size())), S_OK);
    // The top row (the bitmap's last) is there before the end.
    const size_t stride = (200 * 3 + 3) & ~3u;
    const uint8_t* top = &bitmap[54 + 149 * stride];
    int difference = 0;
    // Compares the red samples: the bitmap stores blue, green, red, so red is at offset 2 there
    // and at offset 0 in the picture. A row still in the pending grey would show a large mean
    // difference.
    for (int x = 0; x < 200; ++x)
        difference += std::abs(top[x * 3 + 2] - picture.rgb[static_cast<size_t>(x) * 3]);
    EXPECT_LT(difference / 200, 10);
    // Even in streaming mode the picture goes to the stream only at the end marker; until then the
    // progress is visible through ExtractBitmap alone.
    EXPECT_TRUE(owner.stream.Data().empty());
    ASSERT_EQ(engine->Write(body.data() + body.size() - 100, 100, &written), S_OK);
    ASSERT_EQ(engine->Write(nullptr, 0, &written), S_OK);
    EXPECT_EQ(owner.stream.Data().size(), bitmap.size());
    EXPECT_EQ(owner.stream.Ends(), 1);
    engine->Release();
}

// A codec 2 body as the accelerator server writes it: an AVIF payload, made
// here with libavif.
std::vector<uint8_t> AvifBody(const Picture& picture, uint32_t width, uint32_t height) {
    // The payload takes its size from picture, while width and height go only into the header.
    // Passing different values builds a body whose header contradicts its content.
    avifImage* image = avifImageCreate(static_cast<int>(picture.width), static_cast<int>(picture.height), 8,
                                       AVIF_PIXEL_FORMAT_YUV420);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_RGB;
    // The libavif field is not const, but the conversion below only reads from these pixels.
    rgb.pixels = const_cast<uint8_t*>(picture.rgb.data());
    rgb.rowBytes = picture.width * 3;
    EXPECT_EQ(avifImageRGBToYUV(image, &rgb), AVIF_RESULT_OK);
    avifEncoder* encoder = avifEncoderCreate();
    // Equal limits pin the quantizer to one value, the 10 that is also stored as the header's
    // parameter.
    encoder->minQuantizer = encoder->maxQuantizer = 10;
    encoder->speed = 8;
    avifRWData avif = AVIF_DATA_EMPTY;
    EXPECT_EQ(avifEncoderWrite(encoder, image, &avif), AVIF_RESULT_OK);
    BodyHeader header;
    // The stated size covers header and payload together, as the engine expects; decodedSize must
    // likewise match width and height, or the header is refused before the payload is looked at.
    header.bodySize = static_cast<uint32_t>(kHeaderSize + avif.size);
    header.decodedSize = BmpImageSize(width, height);
    header.width = width;
    header.height = height;
    header.parameter = 10;
    header.codec = kImageCodec;
    const auto head = PackHeader(header);
    std::vector<uint8_t> body(kHeaderSize + avif.size);
    std::memcpy(body.data(), head.data(), kHeaderSize);
    std::memcpy(body.data() + kHeaderSize, avif.data, avif.size);
    // The encoded bytes have been copied into body, so the libavif objects can go now.
    avifRWDataFree(&avif);
    avifEncoderDestroy(encoder);
    avifImageDestroy(image);
    return body;
}

TEST(ImageEngine, AnAvifPayloadDecodesWhenComplete) {
    const Picture picture = TestPicture(96, 64);
    IVPEngine* engine = NewEngine<ImageEngine>();
    const std::vector<uint8_t> body = AvifBody(picture, 96, 64);
    for (DWORD mode : {VPSTREAM_MODE_DIRECT, VPSTREAM_MODE_DELAYED}) {
        SCOPED_TRACE(mode);
        Decoded decoded;
        Decompress(engine, body, mode, 3, decoded);
        ASSERT_EQ(decoded.hr, S_OK);
        ASSERT_EQ(decoded.owner.stream.Data().size(), BmpImageSize(96, 64));
        // The bound is tighter than the 8.0 of the WebP test, as the picture goes through one
        // lossy step at a low quantizer.
        EXPECT_LT(Difference(picture, decoded.owner.stream.Bytes()), 4.0);
        EXPECT_EQ(engine->CleanUp(), S_OK);
    }
    // Damaged, or of another size than the header says: refused.
    auto damaged = body;
    damaged.resize(body.size() - 40);
    // Writes the shorter size back into the header, low byte first: a body of 1000 bytes gets E8
    // 03 (hex). Otherwise the engine would report missing data, as for any truncated body, and the
    // damaged AVIF itself would not be tested. The two upper bytes are left as they are.
    damaged[4] = static_cast<uint8_t>(damaged.size()), damaged[5] = static_cast<uint8_t>(damaged.size() >> 8);
    // Rows of 95 and of 96 pixels both pad to 288 bytes, so the decoded size in the header is the
    // same for either width. The mismatch can only be noticed from the dimensions of the AVIF
    // picture itself.
    const struct {
        const char* name;
        std::vector<uint8_t> body;
    } bad[] = {{"cut", damaged}, {"other size", AvifBody(picture, 95, 64)}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        Decoded decoded;
        Decompress(engine, c.body, VPSTREAM_MODE_DELAYED, 4, decoded);
        EXPECT_EQ(decoded.hr, VPENGINE_E_BADDATA);
        EXPECT_EQ(engine->CleanUp(), S_OK);
    }
    engine->Release();
}

TEST(ImageEngine, RefusesWhatIsNotAPicture) {
    IVPEngine* engine = NewEngine<ImageEngine>();
    RecordingCompCtl owner;
    VPENGINE_INITDATA init{};
    init.dwMode = VPENGINE_MODE_COMPRESS;
    init.pCompCtl = &owner;
    ASSERT_EQ(engine->Init(&init, 0, nullptr), S_OK);
    // The words start with none of the known signatures, so the format is unsupported, not
    // damaged.
    EXPECT_EQ(WriteInPieces(engine, Text(1000, 1), 1), VPENGINE_E_UNSUPPORTED);
    ASSERT_EQ(engine->Init(&init, 0, nullptr), S_OK);
    std::vector<uint8_t> broken = AsPng(TestPicture(20, 20));
    // Half a PNG still has its signature, so it reaches the PNG decoder, which runs out of data
    // and reports it as damaged.
    broken.resize(broken.size() / 2);
    EXPECT_EQ(WriteInPieces(engine, broken, 1), VPENGINE_E_BADDATA);
    // Input is decoded before any output is opened, so after both failures the owner must not have
    // been asked for a stream.
    EXPECT_TRUE(owner.calls.empty());
    // A mode that is neither compress nor decompress is refused by Init itself, before any data is
    // written.
    init.dwMode = 3;
    EXPECT_EQ(engine->Init(&init, 0, nullptr), VPENGINE_E_UNSUPPORTED);
    engine->Release();
}

} // namespace
} // namespace vxcodec::test
