// The head the client gets for an origin's response, and which responses are compressed.
#include "tools/vxaccel/ResponseHead.h"
#include "tools/vxaccel/CompressibleType.h"
#include "tools/vxaccel/OriginTransfer.h"

#include <gtest/gtest.h>

namespace vxaccel {
namespace {

// Mixes fields meant for the client with those that concern only the origin's connection. X-Hop is
// an ordinary name that becomes one of the latter because Connection lists it. The two Set-Cookie
// lines stand apart, so that merging or reordering them would show.
OriginResponse Response() {
    OriginResponse response;
    response.status = 200;
    // Not the usual phrase for 200, so a head that put in the standard one would fail the
    // comparison.
    response.reason = "Fine";
    // The list's type is spelled out because a loop over nested braces cannot deduce it.
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Content-Type", "text/html"},
                                                                    {"Connection", "close, X-Hop"},
                                                                    {"Keep-Alive", "timeout=5"},
                                                                    {"X-Hop", "for this connection"},
                                                                    {"Set-Cookie", "a=1"},
                                                                    {"Transfer-Encoding", "chunked"},
                                                                    {"Content-Length", "99"},
                                                                    {"Set-Cookie", "b=2"},
                                                                    {"Proxy-Authenticate", "Basic"},
                                                                    {"Upgrade", "h2c"}}) {
        response.fields.Add(name, value);
    }
    return response;
}

TEST(ResponseHead, KeepsEndToEndFieldsAndFramesTheBody) {
    // What remains of the ten fields in each of the next three heads. The origin's own framing,
    // chunked and 99, is dropped too, since the body sent to the client may be framed differently.
    const std::string kept = "Content-Type: text/html\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n";
    // The given length replaces the origin's 99 and stands after the kept fields.
    EXPECT_EQ(ResponseHead(Response(), {BodyFraming::Kind::Length, 1234}),
              "HTTP/1.1 200 Fine\r\n" + kept + "Content-Length: 1234\r\n\r\n");
    EXPECT_EQ(ResponseHead(Response(), {BodyFraming::Kind::Chunked}),
              "HTTP/1.1 200 Fine\r\n" + kept + "Transfer-Encoding: chunked\r\n\r\n");
    // With None the head carries neither a length nor a coding.
    EXPECT_EQ(ResponseHead(Response(), {BodyFraming::Kind::None}), "HTTP/1.1 200 Fine\r\n" + kept + "\r\n");
    // A 304 keeps the length of the body it stands for.
    OriginResponse notModified = Response();
    notModified.status = 304;
    // With no reason from the origin, the standard phrase for the status is filled in, here "Not
    // Modified".
    notModified.reason.clear();
    // OriginLength passes the origin's Content-Length through at its own place, between the two
    // cookies, instead of adding one at the end.
    EXPECT_EQ(ResponseHead(notModified, {BodyFraming::Kind::OriginLength}),
              "HTTP/1.1 304 Not Modified\r\nContent-Type: text/html\r\nSet-Cookie: a=1\r\nContent-Length: "
              "99\r\nSet-Cookie: b=2\r\n\r\n");
}

TEST(ResponseHead, ErrorsOfTheServerCarryTheirReason) {
    const std::string body = "vxaccel: the origin 10.0.0.1 is not in the allow-list\n";
    // The body is the reason with "vxaccel: " in front and a line end behind, and the length has
    // to count both additions.
    EXPECT_EQ(ErrorResponse(403, "the origin 10.0.0.1 is not in the allow-list"),
              "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
    // Extra fields are inserted as they are, so the caller supplies their line ends; they go
    // before Content-Length. The length 12 is 9 for "vxaccel: ", 2 for "no" and 1 for the line
    // end.
    EXPECT_EQ(ErrorResponse(405, "no", "Allow: GET\r\n"),
              "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\nAllow: "
              "GET\r\nContent-Length: 12\r\n\r\nvxaccel: no\n");
}

struct TypeCase {
    std::string contentType;
    bool compressible;
};

void PrintTo(const TypeCase& c, std::ostream* out) {
    *out << c.contentType;
}

class ContentTypes : public testing::TestWithParam<TypeCase> {};

// Only text the client decodes is compressed: a container in a body of another type would reach
// the browser as it is.
TEST_P(ContentTypes, TextTheClientDecodesIsCompressedAndNothingElse) {
    EXPECT_EQ(IsCompressibleType(GetParam().contentType), GetParam().compressible);
}

// Only the part before the semicolon decides, with letter case and surrounding blanks ignored: "
// application/xml-dtd ;q=1" passes, while "text/" inside a parameter of image/png does not count.
// "textual/html" shows that the slash belongs to the match. Types ending in +xml or +json are
// refused although they are text, so a new type needs its own decision here.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypes,
    testing::Values(TypeCase{"text/html; charset=utf-8", true}, TypeCase{"TEXT/CSS", true},
                    TypeCase{"text/plain", true}, TypeCase{"application/javascript", true},
                    TypeCase{"application/x-javascript", true}, TypeCase{"application/xml", true},
                    TypeCase{" application/xml-dtd ;q=1", true}, TypeCase{"application/json", false},
                    TypeCase{"application/ld+json", false}, TypeCase{"image/svg+xml", false},
                    TypeCase{"application/xhtml+xml", false}, TypeCase{"application/ecmascript", false},
                    TypeCase{"image/png", false}, TypeCase{"image/jpeg", false},
                    TypeCase{"application/octet-stream", false}, TypeCase{"application/zip", false},
                    TypeCase{"image/png; note=text/", false}, TypeCase{"", false},
                    TypeCase{"textual/html", false}));

} // namespace
} // namespace vxaccel
