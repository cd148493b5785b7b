// The origins and the browser that the proxy tests rely on, without the
// proxy: what a proxy test compares against is what these give straight.

#include "tests/support/vxtest_bodies.h"
#include "tests/support/vxtest_curl.h"
#include "tests/support/vxtest_echo_origin.h"
#include "tests/support/vxtest_nginx_origin.h"

#include <gtest/gtest.h>

namespace {

// The query belongs to the request line but not to the path of the file, so the body has to equal
// the file while the logged line still carries ?x=1.
TEST(Origins, NginxServesAFileAndLogsTheRequestLine) {
    vxtest::NginxOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    const std::string file = vxtest::AllByteValues(100 * 1024);
    origin.WriteFile("/files/big.bin", file);

    const vxtest::CurlResult got = vxtest::RunCurl("http://" + origin.Authority() + "/files/big.bin?x=1");
    ASSERT_EQ(got.status, 0) << got.error;
    EXPECT_EQ(got.httpCode, 200);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 100 KB binary strings on a
    // mismatch.
    EXPECT_TRUE(got.body == file) << "the body differs from the file";
    EXPECT_TRUE(origin.WaitForRequest("GET /files/big.bin?x=1 HTTP/1.1"));
}

TEST(Origins, EchoOriginAnswersAPostWithTheBytesPostedAndAGetWithItsRequestLine) {
    vxtest::EchoOrigin origin;
    ASSERT_NE(origin.Port(), 0) << origin.ErrorOutput();
    const std::string body = vxtest::AllByteValues(64 * 1024);

    // --data-binary with @ makes curl post the file as it is; plain --data would strip the line
    // ends and NULs that this body contains.
    const vxtest::CurlResult posted = vxtest::RunCurl("http://" + origin.Authority() + "/echo", "",
                                                      {"--data-binary", "@" + vxtest::StoredFile(body)});
    ASSERT_EQ(posted.status, 0) << posted.error;
    EXPECT_EQ(posted.httpCode, 200);
    EXPECT_TRUE(posted.body == body) << "the answer differs from the body posted";

    const vxtest::CurlResult got = vxtest::RunCurl("http://" + origin.Authority() + "/asked?q");
    ASSERT_EQ(got.status, 0) << got.error;
    // The echo of a GET is its request line with a newline added, in origin form because no proxy
    // stands between.
    EXPECT_EQ(got.body, "GET /asked?q HTTP/1.1\n");
    EXPECT_TRUE(origin.WaitForRequest("POST /echo HTTP/1.1"));
}

} // namespace
