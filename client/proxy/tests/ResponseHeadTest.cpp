// The response head as the browser gets it from the tunnel: one request per
// connection, so the head says the connection closes.

#include "client/proxy/ResponseHead.h"
#include "client/proxy/tests/ProxyTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct HeadCase {
    std::string head;
    std::string browserHead;
    std::string decodedType = {};
};

void PrintTo(const HeadCase& c, std::ostream* out) {
    *out << proxytest::CaseName(c.head);
}

class ConnectionClose : public testing::TestWithParam<HeadCase> {};

TEST_P(ConnectionClose, IsTheOnlyConnectionFieldTheBrowserSees) {
    EXPECT_EQ(BrowserHead(GetParam().head, GetParam().decodedType), GetParam().browserHead);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionClose,
    testing::Values(
        HeadCase{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n",
                 "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n"},
        // A server's own wish to keep the connection is not the browser's business.
        HeadCase{"HTTP/1.1 200 OK\r\nconnection: Keep-Alive\r\nKeep-Alive: timeout=5\r\nETag: \"1\"\r\n"
                 "PROXY-CONNECTION: keep-alive\r\n\r\n",
                 "HTTP/1.1 200 OK\r\nETag: \"1\"\r\nConnection: close\r\n\r\n"},
        // Only whole names count, and never the status line.
        HeadCase{"HTTP/1.1 200 Connection: fine\r\nConnection-Id: 7\r\nX-Connection: a\r\n\r\n",
                 "HTTP/1.1 200 Connection: fine\r\nConnection-Id: 7\r\nX-Connection: a\r\nConnection: "
                 "close\r\n\r\n"},
        // A decoded picture is named by the decoder's type, once.
        HeadCase{
            "HTTP/1.1 200 OK\r\ncontent-type: image/jpeg\r\nContent-Type: image/png\r\nContent-Length: "
            "7\r\n\r\n",
            "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Type: image/bmp\r\nConnection: close\r\n\r\n",
            "image/bmp"},
        HeadCase{
            "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n",
            "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Type: image/bmp\r\nConnection: close\r\n\r\n",
            "image/bmp"},
        HeadCase{"HTTP/1.0 304 Not Modified\r\n\r\n",
                 "HTTP/1.0 304 Not Modified\r\nConnection: close\r\n\r\n"},
        // Not a whole head: left as it is.
        HeadCase{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"},
        HeadCase{"", ""}));

TEST(HeadCapture, KeepsEveryWriteInOrder) {
    CHeadCapture capture;
    ULONG cbWritten = 0;
    EXPECT_EQ(capture.Write("HTTP/1.1 ", 9, &cbWritten), S_OK);
    EXPECT_EQ(cbWritten, 9u);
    EXPECT_EQ(capture.Write(nullptr, 0, &cbWritten), S_OK);
    EXPECT_EQ(capture.Write("200 OK\r\n\r\n", 10, &cbWritten), S_OK);
    EXPECT_EQ(capture.Write(nullptr, 3, &cbWritten), STG_E_INVALIDPOINTER);
    EXPECT_EQ(capture.Text(), "HTTP/1.1 200 OK\r\n\r\n");
}

} // namespace
