// Request bodies as the head frames them, arriving in pieces of any size.
#include "tools/vxaccel/RequestBody.h"
#include "tools/vxaccel/HeaderFields.h"
#include "tools/vxaccel/HttpError.h"

#include <gtest/gtest.h>

namespace vxaccel {
namespace {

// Repeated names go in as separate Add calls, in the order given, which the cases with two
// Content-Length or two Transfer-Encoding lines rely on.
HeaderFields Fields(std::initializer_list<std::pair<const char*, const char*>> lines) {
    HeaderFields fields;
    for (const auto& [name, value] : lines) {
        fields.Add(name, value);
    }
    return fields;
}

struct Framed {
    std::string name;
    HeaderFields fields;
    std::string wire;  // the bytes after the head
    std::string body;  // what the body is
    std::string after; // what follows it
};

void PrintTo(const Framed& c, std::ostream* out) {
    *out << c.name;
}

class FramedBody : public testing::TestWithParam<Framed> {};

TEST_P(FramedBody, IsTheSameInPiecesOfAnySize) {
    const Framed& c = GetParam();
    // Runs from one byte at a time up to a piece longer than the whole wire. substr cuts the last
    // piece short, so it may ask for more than is left.
    for (std::size_t piece = 1; piece <= c.wire.size() + 1; ++piece) {
        RequestBody body(c.fields, 1 << 20);
        std::size_t at = 0;
        // Stops at Complete as well as at the end of the wire, so bytes behind the body are not
        // offered in a further call and at stays on the body's end.
        while (at < c.wire.size() && !body.Complete()) {
            const std::string_view bytes = std::string_view(c.wire).substr(at, piece);
            at += body.Feed(bytes);
            if (!body.Complete()) {
                // While the body is unfinished, Feed has to take the whole piece. With "helloGET"
                // in pieces of 3, the first call takes 3; the second is given "loG", takes 2 and
                // completes the body at 5, where the remainder of 2 is allowed.
                ASSERT_EQ(at % piece, 0u) << "a piece not taken whole before the end, piece " << piece;
            }
        }
        ASSERT_TRUE(body.Complete()) << "piece " << piece;
        EXPECT_EQ(body.Take(), c.body) << "piece " << piece;
        // at counts only the bytes Feed took, so the rest of the wire is what a next request would
        // start with, "GET" in the Length case.
        EXPECT_EQ(c.wire.substr(at), c.after) << "piece " << piece;
    }
}

// Chunk sizes are hexadecimal: "1A" announces 26 bytes and "00a" announces 10. After the zero
// chunk the body runs on through any trailer lines to the blank line, and the trailers do not show
// up in the body. The last argument turns each case's name into part of the test name, so names
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, FramedBody,
    testing::Values(
        Framed{"Length", Fields({{"Content-Length", "5"}}), "helloGET", "hello", "GET"},
        Framed{"SameLengthTwice", Fields({{"Content-Length", "2"}, {"content-length", "2"}}), "ab", "ab", ""},
        Framed{"Chunked", Fields({{"Transfer-Encoding", "chunked"}}),
               "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\nx", "hello world", "x"},
        Framed{"ChunkedBareLineEnds", Fields({{"Transfer-Encoding", "Chunked"}}), "3\nabc\n0\n\n", "abc", ""},
        Framed{"ChunkExtensionsAndTrailers", Fields({{"Transfer-Encoding", "chunked"}}),
               "00a ; name=value\r\n0123456789\r\n0\r\nX-Trailer: t\r\n\r\n", "0123456789", ""},
        Framed{"UpperCaseHex", Fields({{"Transfer-Encoding", "chunked"}}),
               "1A\r\n" + std::string(26, 'z') + "\r\n0\r\n\r\n", std::string(26, 'z'), ""}),
    [](const testing::TestParamInfo<Framed>& info) { return info.param.name; });

// Announced tells a request without framing from one with an empty body: both are complete at
// once, but only Content-Length: 0 announces a body. Feed takes nothing here, so "GET" stays for
// whoever reads next.
TEST(RequestBody, WithoutFramingThereIsNone) {
    RequestBody body(Fields({{"Host", "a"}}), 100);
    EXPECT_FALSE(body.Announced());
    EXPECT_TRUE(body.Complete());
    EXPECT_EQ(body.Feed("GET"), 0u);
    RequestBody empty(Fields({{"Content-Length", "0"}}), 100);
    EXPECT_TRUE(empty.Announced());
    EXPECT_TRUE(empty.Complete());
}

struct Broken {
    std::string name;
    HeaderFields fields;
    std::string wire;
    int status;
};

void PrintTo(const Broken& c, std::ostream* out) {
    *out << c.name;
}

class BrokenBody : public testing::TestWithParam<Broken> {};

// The refusal may come from the constructor or from Feed, so both stand inside the try. Cases with
// an empty wire must be refused for their fields alone. An exception of another type passes the
// catch and fails the test.
TEST_P(BrokenBody, IsRefusedWithItsStatus) {
    const Broken& c = GetParam();
    try {
        RequestBody body(c.fields, 100);
        body.Feed(c.wire);
        FAIL() << "accepted";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.status, c.status) << error.what();
    }
}

// Shared by the cases whose fields are acceptable, so that their status can only come from the
// chunk bytes.
const HeaderFields kChunked = Fields({{"Transfer-Encoding", "chunked"}});

// Trailer lines of 4000 bytes each after the last chunk.
std::string ManyTrailers(std::size_t count) {
    // The zero chunk ends the data and opens the trailers. Lines are 3997 or 3998 bytes long,
    // shorter than the 5000 bytes of EndlessSizeLine, so 20 of them test the sum of about 80000
    // bytes rather than one long line.
    std::string wire = "0\r\n";
    for (std::size_t i = 0; i < count; ++i) {
        wire += "X-" + std::to_string(i) + ": " + std::string(3990, 't') + "\r\n";
    }
    // No blank line is added, so the trailers are still open when the wire ends.
    return wire;
}

// The bound is 100 bytes. In ChunksAboveTheBound each size 40 is 64 bytes: the first chunk fits,
// and the second size line makes 128, refused with 413 before its data arrives. SixteenDigits
// would fit in 64 bits, yet it gets 400 for its form and not 413 for its size. EndlessSizeLine
// holds zeros with no line end, so the length of the line itself has to be bounded.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenBody,
    testing::Values(
        Broken{"LengthNotANumber", Fields({{"Content-Length", "12a"}}), "", 400},
        Broken{"NegativeLength", Fields({{"Content-Length", "-1"}}), "", 400},
        Broken{"LengthsDisagree", Fields({{"Content-Length", "1"}, {"Content-Length", "2"}}), "", 400},
        Broken{"LengthAndCoding", Fields({{"Content-Length", "1"}, {"Transfer-Encoding", "chunked"}}), "",
               400},
        Broken{"OtherCoding", Fields({{"Transfer-Encoding", "gzip, chunked"}}), "", 501},
        Broken{"TwoCodingLines", Fields({{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}),
               "", 501},
        Broken{"LengthAboveTheBound", Fields({{"Content-Length", "101"}}), "", 413},
        Broken{"ChunksAboveTheBound", kChunked, "40\r\n" + std::string(64, 'a') + "\r\n40\r\n", 413},
        Broken{"ChunkSizeNotHex", kChunked, "x\r\n", 400}, Broken{"NoChunkSize", kChunked, "\r\n", 400},
        Broken{"SixteenDigits", kChunked, "1000000000000000\r\n", 400},
        Broken{"JunkAfterSize", kChunked, "5 x\r\nhello\r\n", 400},
        Broken{"DataNotEnded", kChunked, "5\r\nhelloX\r\n", 400},
        Broken{"EndlessSizeLine", kChunked, std::string(5000, '0'), 400},
        Broken{"EndlessTrailers", kChunked, ManyTrailers(20), 400}),
    [](const testing::TestParamInfo<Broken>& info) { return info.param.name; });

// The counterpart of SixteenDigits: this size has more digits than that one, but only the 3 is
// significant.
TEST(RequestBody, LeadingZerosDoNotCountAsDigits) {
    RequestBody body(kChunked, 100);
    body.Feed("00000000000000000003\r\nabc\r\n0\r\n\r\n");
    EXPECT_TRUE(body.Complete());
    EXPECT_EQ(body.Take(), "abc");
}

} // namespace
} // namespace vxaccel
