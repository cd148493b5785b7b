// Messages written in every split give the same actions at the same bytes,
// the same header, body and fields; bodies end by Content-Length, by the
// chunked coding or by the end of the connection.
#include "plugins/http/tests/ProcessorFixture.h"
#include "tests/support/vxtest_streams.h"

#include <cstdio>
#include <random>

namespace vxhttp::test {
namespace {

using vxtest::RecordingStream;

constexpr size_t kAtEnd = std::string::npos; // completes with the end marker

// One message and what the processor must report for it. The two ends are offsets into message;
// Run compares them with the bytes fed so far to work out the action due after each piece.
struct MessageCase {
    const char* name;
    std::string message;
    size_t headerEnd;    // bytes up to the end of the (final) header
    size_t messageEnd;   // bytes up to the end of the message, or kAtEnd
    std::string flushed; // what FlushHeader writes
    std::string body;    // what FlushRemainder's stream gets (decoded body and the bytes after)
    // 0 for requests, which have no status line.
    int status;
    // 0 when the header has no length or the chunked coding overrules it.
    int contentLength;
    const char* contentType; // nullptr: none
};

// Since 37 is odd, the first 256 steps give each byte value once, so CR, LF and NUL turn up inside
// bodies and must not be taken for line or text ends.
std::string Binary() {
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>(i * 37 % 256);
    return bytes + "\r\n\r\n\0\n" + std::string(3, '\0');
}

std::vector<MessageCase> Cases() {
    std::vector<MessageCase> cases;
    // Joins the parts and derives the offsets from their sizes. An empty flushed means that the
    // header comes out as it went in. The bytes in after lie beyond messageEnd, yet are expected
    // behind the decoded body in the same stream.
    const auto add = [&](const char* name, std::string header, std::string wire, std::string flushed,
                         std::string body, std::string after, bool bAtEnd, int status, int length,
                         const char* type) {
        const std::string message = header + wire + after;
        cases.push_back({name, message, header.size(), bAtEnd ? kAtEnd : header.size() + wire.size(),
                         flushed.empty() ? header : flushed, body + after, status, length, type});
    };
    const std::string binary = Binary();

    // With an empty wire both ends fall on the same byte, so the header and the message complete
    // together, and the next request counts as bytes after it.
    add("GetWithNextRequestAfterIt",
        "GET http://example.com/a?b=c HTTP/1.0\r\nHost: example.com\r\nAccept: */*\r\n\r\n", "", "", "",
        "GET http://example.com/next HTTP/1.0\r\n\r\n", false, 0, 0, nullptr);
    add("PostWithLength",
        "POST http://example.com/form HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 11\r\n\r\n",
        "hello=world", "", "hello=world", "", false, 0, 11, "application/x-www-form-urlencoded");
    add("ResponseWithLength",
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
            std::to_string(binary.size()) + "\r\n\r\n",
        binary, "", binary, "", false, 200, static_cast<int>(binary.size()), "application/octet-stream");
    // Covers the loose forms of a chunk: an extension after the size, leading zeros and a space
    // (00A is 10 bytes), and bare line feeds around the last data chunk. Trailers appear in
    // neither output, and Transfer-Encoding leaves the header because the body is written decoded.
    add(
        "ChunkedWithExtensionsAndTrailers",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n",
        "5;name=value\r\nhello\r\n00A \r\n0123456789\r\n" +
            [&] {
                char size[16];
                // Chunk sizes are hexadecimal: 300 bytes would be written as 12C.
                std::snprintf(size, sizeof size, "%zX", binary.size());
                return std::string(size);
            }() +
            "\n" + binary + "\n0\r\nX-Trailer: 1\r\nX-Other: 2\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", "hello0123456789" + binary, "", false, 200, 0,
        "text/plain");
    // Chunked wins over Content-Length, so the 99 is neither reported nor flushed. Only the
    // chunked coding is undone; gzip stays in the header because the body is still in that coding.
    add("ChunkedUnderAnotherCodingWithLengthBeside",
        "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
        "3\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", "abc", "", false, 200,
        0, nullptr);
    // Without a length or chunked coding only the end marker can complete the message.
    add("EndsWithTheConnection", "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n", "GIF89a" + binary, "",
        "GIF89a" + binary, "", true, 200, 0, "image/gif");
    add("NoContent", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", "", "", "", "", false, 204, 0,
        nullptr);
    // A 304 has no body whatever its length says: the message ends with the header, while 1234 is
    // still reported and flushed.
    add("NotModifiedKeepsItsLength", "HTTP/1.1 304 Not Modified\r\nContent-Length: 1234\r\n\r\n", "", "", "",
        "", false, 304, 1234, nullptr);
    // All three headers count as header here, so the action must stay 0 until the end of the 201,
    // and neither interim response is flushed.
    add("InterimResponseDropped",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX-A: 1\r\n\r\n"
        "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n",
        "ok", "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n", "ok", "", false, 201, 2, nullptr);
    // Lines may end in a bare line feed on input, but are flushed with CRLF.
    add("BareLineFeeds", "HTTP/1.0 404 Not Found\nContent-Length: 3\nContent-Type: text/html\n\n", "abc",
        "HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\nContent-Type: text/html\r\n\r\n", "abc", "", false,
        404, 3, "text/html");
    add("BlankLinesBeforeTheRequest", "\r\n\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", "",
        "GET / HTTP/1.1\r\nHost: a\r\n\r\n", "", "", false, 0, 0, nullptr);
    // The fold and the blanks around it shrink to one space, giving "a b".
    add("FoldedField", "HTTP/1.1 200 OK\r\nX-Long: a  \r\n \t b\r\nContent-Length: 1\r\n\r\n", "z",
        "HTTP/1.1 200 OK\r\nX-Long: a b\r\nContent-Length: 1\r\n\r\n", "z", "", false, 200, 1, nullptr);
    // After a 101 the bytes no longer follow HTTP framing, so they pass through until the
    // connection ends.
    add("SwitchingProtocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n", "any bytes", "",
        "any bytes", "", true, 101, 0, nullptr);
    return cases;
}

struct Outcome {
    // One entry for each piece and a last one for the end marker.
    std::vector<int> actions;
    std::string header;
    std::string body;
    int endMarkers = 0;
};

class SplitTest : public ProcessorTest {
protected:
    // Writes the message in the given pieces as the callers do: on the first
    // complete header the remainder is forwarded to a stream that decodes or
    // keeps the body, then the header is flushed (a header flushed first is
    // the chunked tests' matter).
    Outcome Run(const MessageCase& c, const std::vector<size_t>& pieces, bool bForwardAtOnce) {
        // Each run needs a new processor, as the parsing state carries over between writes. The
        // pieces must not be empty as a list, because the last action is read back after the loop.
        IVP_ProcessorStream* processor = Create();
        RecordingStream header, body;
        Outcome outcome;
        size_t fed = 0;
        bool bFlushed = false;
        for (size_t piece : pieces) {
            ULONG written = 0;
            EXPECT_EQ(processor->Write(c.message.data() + fed, static_cast<ULONG>(piece), &written), S_OK);
            EXPECT_EQ(written, piece);
            const size_t before = fed;
            fed += piece;
            int action = -1;
            EXPECT_EQ(processor->GetAction(&action), S_OK);
            // Each flag is true for the one piece that reaches the offset: it starts before it and
            // ends at or after it.
            const bool bHeaderHere = before < c.headerEnd && c.headerEnd <= fed;
            const bool bMessageHere = c.messageEnd != kAtEnd && before < c.messageEnd && c.messageEnd <= fed;
            // Expected actions: 0 while the header is incomplete, 3 when one piece completes
            // header and message, 2 while the body is still open, 4 when a later piece completes
            // it. PostWithLength fed whole gives 3; cut inside "hello=world" it gives 2 and then
            // 4.
            if (fed < c.headerEnd)
                EXPECT_EQ(action, 0) << "at " << fed;
            else if (bHeaderHere)
                EXPECT_EQ(action, bMessageHere ? 3 : 2) << "at " << fed;
            else if (c.messageEnd == kAtEnd || fed < c.messageEnd)
                EXPECT_EQ(action, 2) << "at " << fed;
            else if (bMessageHere)
                EXPECT_EQ(action, 4) << "at " << fed;
            else
                EXPECT_EQ(action, outcome.actions.back()) << "unchanged after the message, at " << fed;
            outcome.actions.push_back(action);
            // Flushing must wait for a complete header and happen once. Later pieces then reach
            // the body stream through Write alone.
            if (action != 0 && !bFlushed && bForwardAtOnce) {
                bFlushed = true;
                EXPECT_EQ(processor->FlushRemainder(&body), S_OK);
                EXPECT_EQ(processor->FlushHeader(&header), S_OK);
            }
        }
        ULONG written = 0;
        // An empty write marks the end of the connection. It completes a message that has no end
        // of its own and must leave the action of a finished one as it was.
        EXPECT_EQ(processor->Write(nullptr, 0, &written), S_OK);
        int action = -1;
        processor->GetAction(&action);
        EXPECT_EQ(action, c.messageEnd == kAtEnd ? 4 : outcome.actions.back()) << "after the end marker";
        outcome.actions.push_back(action);
        if (!bForwardAtOnce) {
            EXPECT_EQ(processor->FlushRemainder(&body), S_OK);
            EXPECT_EQ(processor->FlushHeader(&header), S_OK);
        }
        EXPECT_EQ(processor->Write(nullptr, 0, &written), S_OK) << "a repeated end marker is harmless";

        IVP_FieldBase* field = Field(processor);
        int status = -1, length = -1;
        field->GetStatusCode(&status);
        field->GetContentLength(&length);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(length, c.contentLength);
        LPCSTR type = nullptr;
        // Without a content type the call returns S_FALSE and the pointer must be null, which
        // EXPECT_STREQ matches only with another null.
        EXPECT_EQ(field->GetContentType(&type), c.contentType ? S_OK : S_FALSE);
        EXPECT_STREQ(type, c.contentType);

        outcome.header = header.Data();
        outcome.body = body.Data();
        // Read after the repeated empty write, so a count of 1 also shows that the second marker
        // was not passed on.
        outcome.endMarkers = body.Ends();
        return outcome;
    }
};

TEST_F(SplitTest, EverySplitGivesTheSameActionsHeaderAndBody) {
    for (const MessageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        for (unsigned seed = 0; seed < 24; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            std::vector<size_t> pieces;
            // The generator's sequence is fixed by its seed, so the seed in a failure's trace
            // brings back the same cuts.
            std::mt19937 random(seed);
            // Seed 0 feeds single bytes, seed 1 the whole message; the rest cut at random.
            const size_t most = seed == 0 ? 1 : seed == 1 ? c.message.size() : 1 + random() % 40;
            for (size_t at = 0; at < c.message.size();) {
                // At least one byte for each piece, since an empty write would act as the end
                // marker; the minimum keeps the last piece inside the message.
                const size_t n = std::min(c.message.size() - at, 1 + random() % most);
                pieces.push_back(n);
                at += n;
            }
            const Outcome outcome = Run(c, pieces, true);
            EXPECT_EQ(outcome.header, c.flushed);
            EXPECT_EQ(outcome.body, c.body);
            EXPECT_EQ(outcome.endMarkers, 1);
            if (seed < 3) {
                // Forwarded only after the end: the processor keeps the body meanwhile.
                const Outcome late = Run(c, pieces, false);
                EXPECT_EQ(late.header, c.flushed);
                EXPECT_EQ(late.body, c.body);
                EXPECT_EQ(late.endMarkers, 1);
            }
        }
    }
}

} // namespace
} // namespace vxhttp::test
