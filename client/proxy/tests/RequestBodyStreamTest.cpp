// Where the tunnel sends a request body: within its length, and with its end
// mark only to a target that ends a job with it.

#include "client/proxy/RequestBodyStream.h"
#include "tests/support/vxtest_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RequestBodyStream, PassesTheBodyWithinItsLengthAndDropsWhatFollows) {
    const struct {
        const char* name;
        ULONGLONG limit;
        BOOL forwardEnd;
        std::vector<std::string> writes; // "" is an end mark
        std::string passed;
        int ends;
        ULONGLONG dropped;
    } cases[] = {
        {"a next request behind the body", 5, FALSE, {"hel", "lo GET / HTTP/1.1\r\n", ""}, "hello", 0, 17},
        {"the body ends inside a write", 4, TRUE, {"abcdef", "gh", ""}, "abcd", 1, 4},
        {"no length: everything", CRequestBodyStream::kUnbounded, FALSE, {"abc", "def"}, "abcdef", 0, 0},
        {"an empty body", 0, TRUE, {"x", ""}, "", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::RecordingStream target;
        CRequestBodyStream body;
        body.SetTarget(&target, c.limit, c.forwardEnd);
        for (const std::string& write : c.writes) {
            ULONG cbWritten = 0;
            EXPECT_EQ(body.Write(write.empty() ? nullptr : write.data(), static_cast<ULONG>(write.size()),
                                 &cbWritten),
                      S_OK);
            // Every byte is taken, passed on or not.
            EXPECT_EQ(cbWritten, write.size());
        }
        EXPECT_EQ(target.Data(), c.passed);
        EXPECT_EQ(target.Ends(), c.ends);
        EXPECT_EQ(body.Dropped(), c.dropped);
    }
}

TEST(RequestBodyStream, TheTargetsFailureIsTheWritesFailure) {
    vxtest::RecordingStream target;
    target.FailFrom(2, E_ABORT);
    CRequestBodyStream body;
    body.SetTarget(&target, CRequestBodyStream::kUnbounded, TRUE);
    ULONG cbWritten = 0;
    EXPECT_EQ(body.Write("ab", 2, &cbWritten), S_OK);
    EXPECT_EQ(body.Write("cd", 2, &cbWritten), E_ABORT);
    EXPECT_EQ(cbWritten, 0u);
    EXPECT_EQ(body.Write(nullptr, 0, &cbWritten), E_ABORT);
}

} // namespace
