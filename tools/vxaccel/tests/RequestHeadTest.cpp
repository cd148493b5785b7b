// Reading the request head that the client's processor writes: where it ends, what it holds, and the
// status each malformed or unserved head gets.
#include "tools/vxaccel/RequestHead.h"
#include "tools/vxaccel/HttpError.h"

#include <gtest/gtest.h>

namespace vxaccel {
namespace {

// The size includes the blank line and leaves out the body: 16 + 9 + 2 = 27 bytes with CRLF, 15 +
// 8 + 1 = 24 with bare LF. Zero means the head has not ended yet, which is also the answer when
// only the final LF is still to come. LeadingLineEnds counts bytes, not lines, hence 4 for two
// CRLFs.
TEST(RequestHead, EndsAtTheFirstBlankLineWithEitherLineEnd) {
    EXPECT_EQ(HeadSize("GET / HTTP/1.1\r\nHost: a\r\n\r\nbody"), 27u);
    EXPECT_EQ(HeadSize("GET / HTTP/1.1\nHost: a\n\nbody"), 24u);
    EXPECT_EQ(HeadSize("GET / HTTP/1.1\r\nHost: a\r\n\r"), 0u);
    EXPECT_EQ(HeadSize("GET / HTTP/1.1\r\nHost: a\r\n"), 0u);
    EXPECT_EQ(LeadingLineEnds("\r\n\r\nGET"), 4u);
}

TEST(RequestHead, EndIsFoundWhateverPiecesItArrivesIn) {
    for (const std::string head : {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "GET / HTTP/1.1\nHost: a\n\n"}) {
        for (std::size_t piece = 1; piece <= head.size(); ++piece) {
            // How much of the head the earlier calls have already looked through; HeadSize gets it
            // to avoid starting over.
            std::size_t searched = 0;
            std::size_t size = 0;
            // have may pass the end by less than one piece, so that a short last piece is still
            // tried. For the 27-byte head in pieces of 10 it takes 10, 20 and 30, and substr cuts
            // 30 down to 27.
            for (std::size_t have = piece; size == 0 && have < head.size() + piece; have += piece) {
                const std::string_view bytes = std::string_view(head).substr(0, have);
                size = HeadSize(bytes, searched);
                // The blank line may straddle two pieces, so HeadSize must look back a little
                // before this point. One byte at a time, the last call has 26 bytes marked as
                // searched, while the closing CRLF CRLF began at offset 23.
                searched = bytes.size();
            }
            // Also catches an end reported too early: a nonzero size stops the loop and then
            // differs from the head's length.
            EXPECT_EQ(size, head.size()) << "pieces of " << piece;
        }
    }
}

// The folded line belongs to X-Long and the two cookie lines count separately, which makes six
// fields out of seven lines.
TEST(RequestHead, ReadsLineFieldsAndFolds) {
    const RequestHead head = ParseRequestHead("POST http://127.0.0.1:8080/a?b=1 HTTP/1.1\r\n"
                                              "Host: 127.0.0.1:8080\r\n"
                                              "X-Long: first\r\n"
                                              " \tsecond \r\n"
                                              "Empty:\r\n"
                                              "Cookie: a=1\r\n"
                                              "cookie: b=2\r\n"
                                              "TQ: 40\r\n"
                                              "\r\n");
    EXPECT_EQ(head.method, "POST");
    EXPECT_EQ(head.target, "http://127.0.0.1:8080/a?b=1");
    EXPECT_EQ(head.version, "HTTP/1.1");
    ASSERT_EQ(head.fields.size(), 6u);
    // The line end and the blanks that open the folded line become a single space, and the blank
    // at the end of the value is dropped.
    EXPECT_EQ(*head.fields.Find("x-long"), "first second");
    EXPECT_EQ(*head.fields.Find("Empty"), "");
    // All ignores letter case and gives the values in the order they arrived.
    EXPECT_EQ(head.fields.All("COOKIE"), (std::vector<std::string_view>{"a=1", "b=2"}));
    EXPECT_EQ(*head.fields.Find("TQ"), "40");
    // A missing field gives a null pointer, while Empty above gives a pointer to an empty value,
    // so callers can tell the two apart but must check before they dereference.
    EXPECT_EQ(head.fields.Find("Content-Length"), nullptr);
}

struct BadHead {
    std::string name;
    std::string head;
    int status;
};

void PrintTo(const BadHead& c, std::ostream* out) {
    *out << c.name;
}

class BadRequestHead : public testing::TestWithParam<BadHead> {};

// ParseRequestHead reports a refusal only by throwing, so returning at all is the failure. The
// status is compared because it is what separates a malformed head from an unserved version or too
// many fields.
TEST_P(BadRequestHead, IsRefusedWithItsStatus) {
    try {
        ParseRequestHead(GetParam().head);
        FAIL() << "accepted";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.status, GetParam().status) << error.what();
    }
}

// Each field has a name of its own and the request line is not counted, so count is exactly the
// number of fields the parser meets.
std::string ManyFields(std::size_t count) {
    std::string head = "GET / HTTP/1.1\r\n";
    for (std::size_t i = 0; i < count; ++i) {
        head += "X-" + std::to_string(i) + ": v\r\n";
    }
    return head + "\r\n";
}

// A well-formed HTTP version other than 1.x gets 505, while a different protocol name gets 400.
// The Nul case passes its length, 16 + 6 + 4 = 26, because a string built from the literal alone
// would end at the zero byte. FoldFirst is refused since there is no field yet for the folded line
// to continue.
INSTANTIATE_TEST_SUITE_P(
    Table, BadRequestHead,
    testing::Values(BadHead{"NoRequestLine", "\r\n", 400}, BadHead{"TwoWords", "GET /\r\n\r\n", 400},
                    BadHead{"FourWords", "GET / x HTTP/1.1\r\n\r\n", 400},
                    BadHead{"DoubleBlank", "GET  / HTTP/1.1\r\n\r\n", 400},
                    BadHead{"MethodNotAToken", "G(T / HTTP/1.1\r\n\r\n", 400},
                    BadHead{"TabInTarget", "GET /a\tb HTTP/1.1\r\n\r\n", 400},
                    BadHead{"ByteBeyondAsciiInTarget", "GET /\xc3\xa9 HTTP/1.1\r\n\r\n", 400},
                    BadHead{"NotHttp", "GET / SPDY/3.1\r\n\r\n", 400},
                    BadHead{"Http2", "GET / HTTP/2.0\r\n\r\n", 505},
                    BadHead{"Http09", "GET / HTTP/0.9\r\n\r\n", 505},
                    BadHead{"FieldWithoutColon", "GET / HTTP/1.1\r\nHost\r\n\r\n", 400},
                    BadHead{"BlankBeforeColon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
                    BadHead{"FoldFirst", "GET / HTTP/1.1\r\n folded\r\n\r\n", 400},
                    BadHead{"LoneCarriageReturn", "GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", 400},
                    BadHead{"Nul", std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 26), 400},
                    BadHead{"ControlInValue", "GET / HTTP/1.1\r\nX: a\x01\r\n\r\n", 400},
                    BadHead{"DeleteInValue", "GET / HTTP/1.1\r\nX: a\x7f\r\n\r\n", 400},
                    BadHead{"TooManyFields", ManyFields(kMaxRequestFields + 1), 431}),
    [](const testing::TestParamInfo<BadHead>& info) { return info.param.name; });

// Together with TooManyFields this fixes the bound as inclusive: kMaxRequestFields passes and one
// more gets 431.
TEST(RequestHead, TakesAsManyFieldsAsItsBound) {
    EXPECT_EQ(ParseRequestHead(ManyFields(kMaxRequestFields)).fields.size(), kMaxRequestFields);
}

} // namespace
} // namespace vxaccel
