// Malformed, oversized and cut-short messages give a clear error, and the
// processor stays failed with it, whatever the pieces they come in.
#include "plugins/http/HttpErrors.h"
#include "plugins/http/tests/ProcessorFixture.h"
#include "tests/support/vxtest_streams.h"

namespace vxhttp::test {
namespace {

using vxtest::RecordingStream;

// Feeds broken messages to fresh processors and compares the exact error code. BadCases pairs each
// malformed message with its code, and FeedUntilFailure cuts a message into pieces and hands back
// the first result that is not S_OK. The size test works at the edge of kMaxHeaderBytes, where one
// header must pass and longer ones must not. The last test sends messages that are valid as far as
// they go, so the error can come only from the end marker.
struct BadCase {
    const char* name;
    std::string message;
    HRESULT expected;
};

// Cases that go wrong before the blank line expect VXHTTP_E_BADHEADER, and those that go wrong in
// the chunked body after it expect VXHTTP_E_BADBODY. ChunkSizeHuge is hexadecimal for 2 to the
// power 60, which still fits 64 bits, so it takes a bound on the size and not just an overflow
// check to refuse it. In ChunkDataTooLong the size 2 covers "ab", and the "c" stands where the
// line end is due.
std::vector<BadCase> BadCases() {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    return {
        {"NulInHeader", ok + "X-A: a" + std::string(1, '\0') + "b\r\n\r\n", VXHTTP_E_BADHEADER},
        {"CarriageReturnInsideALine", ok + "X-A: a\rb\r\n\r\n", VXHTTP_E_BADHEADER},
        {"NoStatusCode", "HTTP/1.1 OK\r\n\r\n", VXHTTP_E_BADHEADER},
        {"StatusBelow100", "HTTP/1.1 099 Odd\r\n\r\n", VXHTTP_E_BADHEADER},
        {"RequestWithoutVersion", "GET /\r\n\r\n", VXHTTP_E_BADHEADER},
        {"RequestWithBadMethod", "G(T / HTTP/1.0\r\n\r\n", VXHTTP_E_BADHEADER},
        {"BinaryStartLine", "\x16\x03\x01\x02\x05\r\n\r\n", VXHTTP_E_BADHEADER},
        {"FieldWithoutColon", ok + "NoColonHere\r\n\r\n", VXHTTP_E_BADHEADER},
        {"SpaceBeforeColon", ok + "Content-Length : 5\r\n\r\n", VXHTTP_E_BADHEADER},
        {"FoldedFirstField", ok + " folded\r\n\r\n", VXHTTP_E_BADHEADER},
        {"LengthNotANumber", ok + "Content-Length: 12a\r\n\r\n", VXHTTP_E_BADHEADER},
        {"NegativeLength", ok + "Content-Length: -1\r\n\r\n", VXHTTP_E_BADHEADER},
        {"LengthsDisagree", ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", VXHTTP_E_BADHEADER},
        {"LengthListDisagrees", ok + "Content-Length: 5, 6\r\n\r\n", VXHTTP_E_BADHEADER},
        {"LengthBeyond64Bits", ok + "Content-Length: 99999999999999999999999\r\n\r\n", VXHTTP_E_BADHEADER},
        {"RequestCodingNotChunked", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", VXHTTP_E_BADHEADER},
        {"ChunkSizeNotHex", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", VXHTTP_E_BADBODY},
        {"ChunkSizeEmpty", ok + "Transfer-Encoding: chunked\r\n\r\n\r\n", VXHTTP_E_BADBODY},
        {"ChunkSizeHuge", ok + "Transfer-Encoding: chunked\r\n\r\n1000000000000000\r\n", VXHTTP_E_BADBODY},
        {"ChunkSizeLineEndless",
         ok + "Transfer-Encoding: chunked\r\n\r\n5;" + std::string(5000, 'e') + "\r\n", VXHTTP_E_BADBODY},
        {"ChunkDataTooLong", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", VXHTTP_E_BADBODY},
        {"TrailersEndless",
         ok + "Transfer-Encoding: chunked\r\n\r\n0\r\n" +
             [] {
                 // Each line adds 107 bytes and no blank line follows, so the trailers pass the
                 // header limit without ending. The code is still the body's, not
                 // VXHTTP_E_HEADERTOOLARGE.
                 std::string trailers;
                 while (trailers.size() <= kMaxHeaderBytes)
                     trailers += "X-T: " + std::string(100, 't') + "\r\n";
                 return trailers;
             }(),
         VXHTTP_E_BADBODY},
    };
}

// Writes the message in pieces until a Write fails; returns that failure.
HRESULT FeedUntilFailure(IVP_ProcessorStream* processor, const std::string& message, size_t piece) {
    // The piece size must not be 0, or the loop would stay at the same offset.
    for (size_t at = 0; at < message.size(); at += piece) {
        ULONG written = 0;
        const size_t n = std::min(piece, message.size() - at);
        if (HRESULT hr = processor->Write(message.data() + at, static_cast<ULONG>(n), &written); hr != S_OK)
            return hr;
    }
    // Reached when every piece was accepted, which makes the caller's comparison with an error
    // code fail.
    return S_OK;
}

TEST_F(ProcessorTest, MalformedMessagesFailInEverySplitAndStayFailed) {
    for (const BadCase& c : BadCases()) {
        for (size_t piece : {c.message.size(), size_t{1}, size_t{7}}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            IVP_ProcessorStream* processor = Create();
            RecordingStream body;
            EXPECT_EQ(FeedUntilFailure(processor, c.message, piece), c.expected);
            // Starts at a value other than 0 so that the check below proves the failed Write sets
            // it.
            ULONG written = 5;
            EXPECT_EQ(processor->Write("more", 4, &written), c.expected);
            EXPECT_EQ(written, 0u);
            EXPECT_EQ(processor->Write(nullptr, 0, &written), c.expected);
            // The stored error comes back here too, not the E_UNEXPECTED that a processor without
            // a header gives.
            EXPECT_EQ(processor->FlushRemainder(&body), c.expected);
        }
    }
}

TEST_F(ProcessorTest, HeaderSizeIsBounded) {
    const std::string start = "HTTP/1.1 200 OK\r\n";
    const std::string end = "\r\n\r\n";
    // Exactly the limit, terminator included, passes.
    const std::string fits =
        start + "X-Fill: " + std::string(kMaxHeaderBytes - start.size() - end.size() - 8, 'f') + end;
    ASSERT_EQ(fits.size(), kMaxHeaderBytes);
    // The fill leaves room for the start line, the 8 characters of "X-Fill: " and the final line
    // ends. The answer is 2 because a response without a length has an open body.
    EXPECT_EQ(Feed(Create(), fits), 2);

    // Has no line end after the fill, so the bound must act while a line is still incomplete.
    const std::string tooLong = start + "X-Fill: " + std::string(kMaxHeaderBytes, 'f');
    for (size_t piece : {tooLong.size(), size_t{1000}}) {
        IVP_ProcessorStream* processor = Create();
        EXPECT_EQ(FeedUntilFailure(processor, tooLong, piece), VXHTTP_E_HEADERTOOLARGE);
        int action = -1;
        processor->GetAction(&action);
        EXPECT_EQ(action, 0);
    }
    // Interim responses count towards the same bound.
    std::string interims;
    // Each interim response is 25 bytes and small on its own; only a count that runs on across
    // them reaches the limit.
    while (interims.size() <= kMaxHeaderBytes)
        interims += "HTTP/1.1 100 Continue\r\n\r\n";
    EXPECT_EQ(FeedUntilFailure(Create(), interims, 4096), VXHTTP_E_HEADERTOOLARGE);
}

TEST_F(ProcessorTest, AnEndMarkerThatCutsTheMessageShortIsAnError) {
    const std::pair<const char*, std::string> cut[] = {
        {"NoByte", ""},
        {"HalfAHeader", "HTTP/1.1 200 OK\r\nContent-Le"},
        {"ShortBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345"},
        {"ChunkedWithoutLastChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"},
    };
    for (const auto& [name, message] : cut) {
        SCOPED_TRACE(name);
        IVP_ProcessorStream* processor = Create();
        RecordingStream body;
        // The empty case goes straight to the end marker, as there is nothing to write first.
        if (!message.empty()) {
            ULONG written = 0;
            ASSERT_EQ(processor->Write(message.data(), static_cast<ULONG>(message.size()), &written), S_OK);
            // The result is not checked: HalfAHeader has no complete header yet, so its stream is
            // refused and must see no end below.
            processor->FlushRemainder(&body);
        }
        ULONG written = 0;
        EXPECT_EQ(processor->Write(nullptr, 0, &written), VXHTTP_E_BADBODY);
        int action = -1;
        processor->GetAction(&action);
        // 3 and 4 are the actions of a complete message, which a cut one must not report.
        EXPECT_NE(action, 3);
        EXPECT_NE(action, 4);
        // The stream that had the body still learns that it ended.
        EXPECT_EQ(body.Ends(), body.Data().empty() && message.find("\r\n\r\n") == std::string::npos ? 0 : 1);
    }
}

} // namespace
} // namespace vxhttp::test
