// The engine a body goes in: the client's engines as its request names them, the link's speed,
// and a cheap test that lets incompressible bodies go plain; checked through the server with
// brotli's and zstd's own decoders.
#include "tools/vxaccel/BodyEncoding.h"
#include "tools/vxaccel/tests/HttpExchange.h"
#include "tools/vxaccel/tests/TestOrigin.h"
#include "tools/vxaccel/tests/TestServer.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include <random>

namespace vxaccel::test {
namespace {

// Does not check the range: the caller makes sure that four bytes follow `at`. The top byte is
// cast before its shift because the promoted int could not hold it.
std::uint32_t Load32(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Repetitive markup that compresses well, with row numbers and prices that vary (row 1 gives 37,
// row 28 gives 36). The last row may be cut in the middle, so that the size is exact.
std::string Page(std::size_t size) {
    std::string text = "<!DOCTYPE html>\n<html><head><title>Prices</title></head><body>\n";
    for (int row = 0; text.size() < size; ++row) {
        text += "<tr><td class=\"name\">Item " + std::to_string(row) + "</td><td>" +
                std::to_string(row * 37 % 1000) + " EUR</td></tr>\n";
    }
    return text.substr(0, size);
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string RandomBytes(std::size_t size) {
    std::mt19937 random(11);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// The plain body of a codec 3 or 4 container, with the libraries' one-shot decoders.
std::string Unpack(std::string_view container) {
    // The container's word at 12 is the length of the plain body, the word at 28 the codec, and
    // the payload starts at 32.
    const std::uint32_t decoded = Load32(container, 12);
    const std::string_view payload = container.substr(32);
    std::string plain(decoded, '\0');
    // Whatever is not codec 3 is taken for Zstandard, so a codec 1 container must not be passed
    // in.
    if (Load32(container, 28) == 3) {
        // Goes in as the room in `plain` and comes back as the number of bytes written, which is
        // why it is compared again afterwards.
        std::size_t size = plain.size();
        EXPECT_EQ(BrotliDecoderDecompress(payload.size(),
                                          reinterpret_cast<const std::uint8_t*>(payload.data()), &size,
                                          reinterpret_cast<std::uint8_t*>(plain.data())),
                  BROTLI_DECODER_RESULT_SUCCESS);
        EXPECT_EQ(size, decoded);
    } else {
        // An error comes back as a huge size_t, so this one comparison catches both a failure and
        // a wrong length.
        EXPECT_EQ(ZSTD_decompress(plain.data(), plain.size(), payload.data(), payload.size()), decoded);
    }
    return plain;
}

// A missing field and an empty one differ: without the field the client is taken to have codecs 1
// and 2, with an empty one it has none. In the last case the blanks around 3 are dropped, the
// entries x, 99 and -1 are skipped without spoiling the rest, and the trailing comma does no harm.
TEST(ClientCodecs, AreReadFromTheRequestsField) {
    const struct {
        const char* value; // nullptr: no field
        std::vector<std::uint32_t> has, hasNot;
    } cases[] = {
        {nullptr, {1, 2}, {0, 3, 4}},
        {"1, 2, 3, 4", {1, 2, 3, 4}, {0, 5}},
        {"4", {4}, {1, 2, 3}},
        {"", {}, {1, 2}},
        {" 3 ,x, 99, -1, 31,", {3, 31}, {1, 2, 99}},
    };
    for (const auto& c : cases) {
        const std::string value = c.value ? c.value : "";
        const ClientCodecs codecs = ClientCodecs::FromField(c.value ? &value : nullptr);
        for (std::uint32_t codec : c.has) {
            EXPECT_TRUE(codecs.Has(codec)) << value << " " << codec;
        }
        for (std::uint32_t codec : c.hasNot) {
            EXPECT_FALSE(codecs.Has(codec)) << value << " " << codec;
        }
    }
}

// The rows sit on both sides of the speed limits. A speed of 0 gives the slowest, strongest
// levels; 9,999 still gives deflate level 9, while 10,000 already lowers Zstandard to level 3.
// Brotli alone keeps level 5 at 999,999 and drops to 1 at 1,000,000. Codec 2 is never picked for
// text, even when the client names it.
TEST(TextEngine, IsTheBestTheClientHasAtTheLevelTheLinkWants) {
    const struct {
        const char* codecs;
        std::uint32_t linkKbps;
        std::uint32_t codec;
        int level;
    } cases[] = {
        {"1, 2, 3, 4", 0, 3, 11},
        {"1, 2, 3, 4", 100'000, 3, 5},
        {"1, 4", 0, 4, 19},
        {"1, 4", 10'000, 4, 3},
        {"1, 2", 9'999, 1, 9},
        {"1", 50'000, 1, 6},
        // Faster links: Zstandard first, at the fastest levels; then plain (codec 0).
        {"1, 2, 3, 4", 1'000'000, 4, 1},
        {"1, 3", 999'999, 3, 5},
        {"1, 3", 1'000'000, 3, 1},
        {"1", 9'999'999, 1, 1},
        {"1, 2, 3, 4", 10'000'000, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string value = c.codecs;
        const auto engine = ChooseTextEngine(ClientCodecs::FromField(&value), c.linkKbps);
        // No engine at all is written in the table as codec 0, level 0.
        EXPECT_EQ(engine ? engine->codec : 0, c.codec) << c.codecs << " at " << c.linkKbps;
        EXPECT_EQ(engine ? engine->level : 0, c.level) << c.codecs << " at " << c.linkKbps;
    }
}

TEST(Incompressible, IsToldFromASample) {
    EXPECT_TRUE(LooksIncompressible(RandomBytes(200000)));
    EXPECT_FALSE(LooksIncompressible(Page(200000)));
    // Text after a random start: the sample is the start.
    EXPECT_TRUE(LooksIncompressible(RandomBytes(70000) + Page(200000)));
    // Even random bytes are not called incompressible when there are only 300 of them.
    EXPECT_FALSE(LooksIncompressible(RandomBytes(300)));
}

class Engines : public testing::Test {
protected:
    explicit Engines(const std::string& extraConfig = {})
        : m_server("authenticate = no\nallow_origins = 127.0.0.1:" + std::to_string(m_origin.Port()) + "\n" +
                   extraConfig) {}

    // Registers the answer at the origin, then requests its absolute URL over the link. Empty
    // `codecs` leaves the field out altogether instead of sending it empty, which would mean a
    // client without any codec. The handler owns its copy of the response, so it does not depend
    // on the arguments of this call.
    HttpReply Fetch(const std::string& path, const std::string& type, const std::string& body,
                    const std::string& codecs) {
        m_origin.Serve(path, [response = LengthResponse(type, body)](const SeenRequest&, int fd) {
            WriteAll(fd, response);
        });
        return Exchange(m_client, Get("http://127.0.0.1:" + std::to_string(m_origin.Port()) + path,
                                      codecs.empty() ? "" : "X-Vx-Codecs: " + codecs + "\r\n"));
    }

    // The order matters: members are built as declared, the server's configuration needs the
    // origin's port, and the client needs the server's.
    TestOrigin m_origin;
    TestServer m_server;
    WireClient m_client{m_server.Port()};
};

TEST_F(Engines, TextGoesInTheBestEngineTheClientNamesAndNothingIncompressibleIsCompressed) {
    const std::string page = Page(120000);
    const struct {
        const char* name;
        std::string body;
        const char* codecs;
        std::uint32_t codec; // 0: plain
    } cases[] = {
        {"brotli", page, "1, 2, 3, 4", 3},
        {"zstd", page, "1, 2, 4", 4},
        {"deflate", page, "1, 2", 1},
        {"a client that does not say", page, "", 1},
        {"incompressible", RandomBytes(100000), "1, 2, 3, 4", 0},
    };
    int path = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own for each case keeps one case's answer from being served to another.
        const HttpReply reply = Fetch("/page" + std::to_string(++path), "text/html", c.body, c.codecs);
        ASSERT_EQ(reply.status, 200);
        if (c.codec == 0) {
            EXPECT_EQ(reply.body, c.body);
            continue;
        }
        ASSERT_TRUE(reply.body.starts_with("VLX2"));
        EXPECT_EQ(Load32(reply.body, 28), c.codec);
        // Unpack reads only codecs 3 and 4, so for deflate the test stops at the codec word.
        if (c.codec != 1) {
            EXPECT_EQ(Unpack(reply.body), c.body);
        }
    }
    // Written for the last case, the random body: it went plain although the client named all four
    // codecs.
    EXPECT_TRUE(m_server.WaitForLog("sends the body plain: the body does not compress"));
    // The origin never sees the client's own fields.
    for (const SeenRequest& request : m_origin.Requests()) {
        EXPECT_FALSE(request.Field("X-Vx-Codecs").has_value());
    }
}

// The client names codecs 1 and 3, yet neither is used on the picture: text engines are no
// substitute for codec 2.
TEST_F(Engines, PicturesStayAsTheyCameForAClientWithoutThePictureEngine) {
    // A JPEG's start is enough for the server to try; a client without codec 2 gets the bytes.
    const std::string jpeg = "\xFF\xD8\xFF\xE0" + RandomBytes(20000);
    const HttpReply reply = Fetch("/photo.jpg", "image/jpeg", jpeg, "1, 3");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, jpeg);
    const std::string stats = m_server.WaitForStats("/photo.jpg");
    EXPECT_NE(stats.find(" body=streamed "), std::string::npos) << "[" << stats << "]";
}

// At 100,000 kbps brotli drops from level 11, its level at speed 0, to level 5.
class FastLink : public Engines {
protected:
    FastLink() : Engines("link_kbps = 100000\n") {}
};

TEST_F(FastLink, TakesTheFasterLevel) {
    const HttpReply reply = Fetch("/page", "text/css", Page(50000), "1, 2, 3");
    ASSERT_TRUE(reply.body.starts_with("VLX2"));
    EXPECT_EQ(Load32(reply.body, 28), 3u);
    // The container's word at 24 carries the level, so the choice can be seen from the client's
    // side.
    EXPECT_EQ(Load32(reply.body, 24), 5u);
}

// 10,000,000 kbps is the speed at which ChooseTextEngine returns nothing, whatever the client has.
class LinkFasterThanAnyEngine : public Engines {
protected:
    LinkFasterThanAnyEngine() : Engines("link_kbps = 10000000\n") {}
};

TEST_F(LinkFasterThanAnyEngine, TakesTextPlainAndStreamed) {
    const std::string page = Page(50000);
    const HttpReply reply = Fetch("/page", "text/html", page, "1, 2, 3, 4");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, page);
    // An equal body alone would not show how it was sent; the statistics line tells that it was
    // streamed.
    const std::string stats = m_server.WaitForStats("/page");
    EXPECT_NE(stats.find(" body=streamed "), std::string::npos) << "[" << stats << "]";
}

} // namespace
} // namespace vxaccel::test
