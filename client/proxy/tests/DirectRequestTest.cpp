// The browser's first request made fit for the origin server: the request
// line, the head, and what is refused.

#include "client/proxy/DirectRequest.h"
#include "client/proxy/tests/ProxyTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LineCase {
    const char* pszLine;
    HRESULT hr;
    const char* pszDirect;
    const char* pszHost;
    DWORD dwPort;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << proxytest::CaseName(c.pszLine);
}

class RequestLine : public testing::TestWithParam<LineCase> {};

TEST_P(RequestLine, IsRewrittenOrRefused) {
    const LineCase& c = GetParam();
    std::string direct, host;
    DWORD dwPort = 0;
    ASSERT_EQ(ParseDirectRequestLine(c.pszLine, direct, host, dwPort), c.hr);
    if (FAILED(c.hr))
        return;
    EXPECT_EQ(direct, c.pszDirect);
    EXPECT_EQ(host, c.pszHost);
    EXPECT_EQ(dwPort, c.dwPort);
}

const HRESULT kBad = VP_E_DIRECT_BAD_REQUEST;
const HRESULT kHttps = VP_E_DIRECT_HTTPS;

INSTANTIATE_TEST_SUITE_P(
    DirectRequest, RequestLine,
    testing::Values(
        LineCase{"GET http://host:8080/a/b?x=1 HTTP/1.1", S_OK, "GET /a/b?x=1 HTTP/1.0", "host", 8080},
        LineCase{"GET http://host/ HTTP/1.1", S_OK, "GET / HTTP/1.0", "host", 80},
        LineCase{"GET http://host HTTP/1.1", S_OK, "GET / HTTP/1.0", "host", 80},
        LineCase{"GET http://host?q=1 HTTP/1.1", S_OK, "GET /?q=1 HTTP/1.0", "host", 80},
        LineCase{"GET http://host/page#part HTTP/1.1", S_OK, "GET /page HTTP/1.0", "host", 80},
        LineCase{"POST HTTP://Host.Example:81/form HTTP/1.0", S_OK, "POST /form HTTP/1.0", "Host.Example",
                 81},
        LineCase{"GET http://user:secret@host:8080/ HTTP/1.1", S_OK, "GET / HTTP/1.0", "host", 8080},
        LineCase{"GET http://a@b@host/ HTTP/1.1", S_OK, "GET / HTTP/1.0", "host", 80},
        LineCase{"GET http://host:0/ HTTP/1.1", S_OK, "GET / HTTP/1.0", "host", 80},
        LineCase{"GET http://host:/ HTTP/1.1", S_OK, "GET / HTTP/1.0", "host", 80},
        LineCase{"GET  http://host/  HTTP/1.1", S_OK, "GET / HTTP/1.0", "host", 80},
        // Secure pages are refused with a page of their own.
        LineCase{"GET https://host/ HTTP/1.1", kHttps, "", "", 0},
        LineCase{"CONNECT host:443 HTTP/1.1", kHttps, "", "", 0},
        LineCase{"connect host:443 HTTP/1.1", kHttps, "", "", 0},
        // Not a proxy request for an http address.
        LineCase{"GET /index.html HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET ftp://host/ HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET xhttp://host/ HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET http:/host/ HTTP/1.1", kBad, "", "", 0}, LineCase{"", kBad, "", "", 0},
        LineCase{"GET", kBad, "", "", 0}, LineCase{"GET http://host/", kBad, "", "", 0},
        LineCase{" http://host/ HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET http://host/ FTP/1.0", kBad, "", "", 0},
        LineCase{"G<T http://host/ HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET http:/// HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET http://user@/ HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET http://host:99999/ HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET http://host:8o/ HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET http://[::1]:80/ HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET http://ho\rst/ HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET http://host/a b HTTP/1.1", kBad, "", "", 0},
        LineCase{"GET http://host/a\x01 HTTP/1.1", kBad, "", "", 0}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::to_string(info.index); });

struct HeadCase {
    std::string head;
    HRESULT hr;
    std::string originHead;
    ULONGLONG cbBody;
};

void PrintTo(const HeadCase& c, std::ostream* os) {
    *os << proxytest::CaseName(c.head);
}

class RequestHead : public testing::TestWithParam<HeadCase> {};

TEST_P(RequestHead, IsRewrittenOrRefused) {
    const HeadCase& c = GetParam();
    CDirectRequest request;
    const std::string input = c.head + "BODY";
    size_t cbTaken = 0;
    ASSERT_EQ(request.Add(input.data(), input.size(), &cbTaken), c.hr);
    if (FAILED(c.hr))
        return;
    EXPECT_EQ(cbTaken, c.head.size());
    EXPECT_EQ(request.OriginHead(), c.originHead);
    EXPECT_EQ(request.BodyLength(), c.cbBody);
}

INSTANTIATE_TEST_SUITE_P(
    DirectRequest, RequestHead,
    testing::Values(
        HeadCase{"GET http://h:81/ HTTP/1.1\r\nHost: h:81\r\nAccept: */*\r\n\r\n", S_OK,
                 "GET / HTTP/1.0\r\nHost: h:81\r\nAccept: */*\r\nConnection: close\r\n\r\n", 0},
        // The browser's connection fields stay with the proxy.
        HeadCase{
            "GET http://h/ HTTP/1.1\r\nHost: h\r\nProxy-Connection: keep-alive\r\nconnection: Keep-Alive\r\n"
            "Keep-Alive: 300\r\nProxy-Authorization: Basic eDp5\r\nX-A: 1\r\n\r\n",
            S_OK, "GET / HTTP/1.0\r\nHost: h\r\nX-A: 1\r\nConnection: close\r\n\r\n", 0},
        // A Host line for an origin that needs one.
        HeadCase{"GET http://h:8080/p HTTP/1.0\r\n\r\n", S_OK,
                 "GET /p HTTP/1.0\r\nHost: h:8080\r\nConnection: close\r\n\r\n", 0},
        HeadCase{"GET http://h/p HTTP/1.0\n\n", S_OK,
                 "GET /p HTTP/1.0\r\nHost: h\r\nConnection: close\r\n\r\n", 0},
        HeadCase{"POST http://h/f HTTP/1.1\r\nHost: h\r\nContent-Length:  12 \r\n\r\n", S_OK,
                 "POST /f HTTP/1.0\r\nHost: h\r\nContent-Length:  12 \r\nConnection: close\r\n\r\n", 12},
        HeadCase{"POST http://h/f HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n", S_OK,
                 "POST /f HTTP/1.0\r\nContent-Length: 5\r\nContent-Length: 5\r\nHost: h\r\nConnection: "
                 "close\r\n\r\n",
                 5},
        HeadCase{"POST http://h/f HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
                 VP_E_DIRECT_BAD_REQUEST, "", 0},
        HeadCase{"POST http://h/f HTTP/1.1\r\nContent-Length: -1\r\n\r\n", VP_E_DIRECT_BAD_REQUEST, "", 0},
        HeadCase{"POST http://h/f HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
                 VP_E_DIRECT_BAD_REQUEST, "", 0},
        HeadCase{"POST http://h/f HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", VP_E_DIRECT_BODY_CODING,
                 "", 0},
        HeadCase{"GET http://h/ HTTP/1.1\r\nNo colon here\r\n\r\n", VP_E_DIRECT_BAD_REQUEST, "", 0},
        HeadCase{"GET http://h/ HTTP/1.1\r\n folded: line\r\n\r\n", VP_E_DIRECT_BAD_REQUEST, "", 0},
        HeadCase{"GET http://h/ HTTP/1.1\r\n: empty name\r\n\r\n", VP_E_DIRECT_BAD_REQUEST, "", 0},
        HeadCase{"GET https://h/ HTTP/1.1\r\n\r\n", VP_E_DIRECT_HTTPS, "", 0}),
    [](const testing::TestParamInfo<HeadCase>& info) { return std::to_string(info.index); });

TEST(CDirectRequest, AssemblesAHeadSplitAnywhere) {
    const std::string head = "GET http://h/a HTTP/1.1\r\nHost: h\r\n\r\n";
    for (size_t split = 1; split < head.size(); ++split) {
        CDirectRequest request;
        size_t cbTaken = 0;
        ASSERT_EQ(request.Add(head.data(), split, &cbTaken), S_FALSE) << split;
        const std::string rest = head.substr(split) + "tail";
        ASSERT_EQ(request.Add(rest.data(), rest.size(), &cbTaken), S_OK) << split;
        EXPECT_EQ(cbTaken, head.size() - split);
        EXPECT_EQ(request.OriginHead(), "GET /a HTTP/1.0\r\nHost: h\r\nConnection: close\r\n\r\n");
    }
}

TEST(CDirectRequest, HeadBeyondItsBoundIsRefusedWithoutGrowing) {
    CDirectRequest request;
    const std::string line = "GET http://h/" + std::string(4096, 'a');
    size_t cbTaken = 0;
    HRESULT hr = S_FALSE;
    size_t cbGiven = 0;
    while (hr == S_FALSE && cbGiven <= 4 * kMaxRequestHead) {
        hr = request.Add(line.data(), line.size(), &cbTaken);
        cbGiven += line.size();
    }
    EXPECT_EQ(hr, VP_E_DIRECT_HEAD_TOO_LONG);
    EXPECT_LE(cbGiven, kMaxRequestHead + line.size());

    CDirectRequest whole;
    const std::string longHead =
        "GET http://h/ HTTP/1.1\r\nX: " + std::string(kMaxRequestHead, 'b') + "\r\n\r\n";
    EXPECT_EQ(whole.Add(longHead.data(), longHead.size(), &cbTaken), VP_E_DIRECT_HEAD_TOO_LONG);
}

} // namespace
