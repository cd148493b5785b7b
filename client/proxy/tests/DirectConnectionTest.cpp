// Direct Mode end to end on loopback: a browser's client socket, the local
// HTTP port of a running manager, and a small origin server.

#include "client/proxy/ConnectionFactories.h"
#include "client/proxy/StatusNotice.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "client/proxy/tests/OriginServer.h"
#include "client/proxy/tests/ProxyTestSupport.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_interfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using proxytest::OriginServer;
using proxytest::RecvToClose;
using proxytest::Response;
using vxtest::SendAll;

// Big bodies are compared without printing them.
#define EXPECT_SAME_BYTES(actual, expected)                                                                  \
    do {                                                                                                     \
        const std::string a = (actual), e = (expected);                                                      \
        EXPECT_TRUE(a == e) << "got " << a.size() << " bytes of " << e.size() << "; first difference at "    \
                            << (std::mismatch(a.begin(), a.end(), e.begin(), e.end()).first - a.begin());    \
    } while (0)

std::string Bytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(n, '\0');
    for (char& ch : data)
        ch = static_cast<char>(random());
    return data;
}

class DirectConnectionTest : public proxytest::ProxyTest {
protected:
    void SetUp() override {
        proxytest::ProxyTest::SetUp();
        m_nPort = proxytest::FreePort();
        proxytest::SetClientDword("HTTPSettings", "ClientPort", m_nPort);
        ASSERT_EQ(m_Manager.LoadListeners(TRUE), S_OK);
        ASSERT_EQ(m_Manager.Start(), S_OK);
        ASSERT_TRUE(proxytest::WaitListening(m_Manager, m_nPort));
    }
    void TearDown() override { m_Manager.Stop(); }

    vxtest::ScopedSocket Browser() { return proxytest::Connect(m_nPort); }

    static std::string Get(const OriginServer& origin, const std::string& path = "/") {
        return "GET http://127.0.0.1:" + std::to_string(origin.Port()) + path +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nProxy-Connection: keep-alive\r\n\r\n";
    }

    proxytest::StatusReceiver m_Receiver;
    VP_ConnectionManager m_Manager{CreateHTTPDirectConnection, nullptr, nullptr};
    USHORT m_nPort = 0;
};

TEST_F(DirectConnectionTest, AbsoluteRequestReachesItsOriginRewrittenAndTheAnswerComesBackWhole) {
    const std::string body = Bytes(100 * 1024, 1);
    OriginServer origin(Response(body));
    auto browser = Browser();
    SendAll(
        browser,
        "GET http://127.0.0.1:" + std::to_string(origin.Port()) +
            "/a/b?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nProxy-Connection: keep-alive\r\n\r\n");

    EXPECT_SAME_BYTES(RecvToClose(browser), Response(body));
    const auto requests = origin.WaitForRequests(1);
    EXPECT_EQ(requests[0].head,
              "GET /a/b?x=1 HTTP/1.0\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(m_Receiver.WaitFor(VP_STATUS_STARTED, 0, 0));
    EXPECT_TRUE(m_Receiver.WaitFor(VP_STATUS_ENDED, 0, 0));
}

TEST_F(DirectConnectionTest, RequestLineSplitAcrossWritesIsAssembled) {
    OriginServer origin(Response("split"));
    auto browser = Browser();
    const std::string request = Get(origin, "/split/line");
    const int on = 1;
    setsockopt(browser, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    SendAll(browser, request.substr(0, 17));
    SendAll(browser, request.substr(17));

    EXPECT_EQ(RecvToClose(browser), Response("split"));
    EXPECT_EQ(origin.WaitForRequests(1)[0].head.substr(0, 27), "GET /split/line HTTP/1.0\r\nH");
}

TEST_F(DirectConnectionTest, UserInformationNeverReachesTheOrigin) {
    OriginServer origin(Response("ok"));
    auto browser = Browser();
    SendAll(browser,
            "GET http://user:secret@127.0.0.1:" + std::to_string(origin.Port()) + "/ HTTP/1.1\r\n\r\n");
    EXPECT_EQ(RecvToClose(browser), Response("ok"));
    const std::string head = origin.WaitForRequests(1)[0].head;
    EXPECT_EQ(head, "GET / HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(origin.Port()) +
                        "\r\nConnection: close\r\n\r\n");
}

TEST_F(DirectConnectionTest, PostBodyGoesWholeAndNothingBeyondIt) {
    const std::string body = Bytes(100 * 1024, 2);
    OriginServer origin(Response("stored"));
    auto browser = Browser();
    SendAll(browser,
            "POST http://127.0.0.1:" + std::to_string(origin.Port()) +
                "/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body + "GET http://127.0.0.1/next HTTP/1.1\r\n\r\n");

    EXPECT_EQ(RecvToClose(browser), Response("stored"));
    const auto requests = origin.WaitForRequests(1);
    EXPECT_SAME_BYTES(requests[0].body, body);
    EXPECT_EQ(requests[0].after, "");
}

TEST_F(DirectConnectionTest, BrowserThatHalfClosesAfterItsRequestGetsTheWholeAnswer) {
    const std::string body = Bytes(1024 * 1024, 3);
    OriginServer origin(Response(body));
    auto browser = Browser();
    SendAll(browser, Get(origin));
    shutdown(browser, SD_SEND);
    EXPECT_SAME_BYTES(RecvToClose(browser), Response(body));
}

TEST_F(DirectConnectionTest, SecondRequestOnTheConnectionNeverReachesTheFirstOrigin) {
    OriginServer first(Response("first"));
    OriginServer second(Response("second"));
    auto browser = Browser();
    SendAll(browser, Get(first, "/one") + Get(second, "/two"));

    // The answer to the first request, then the end of the connection: the
    // browser asks again on a new one.
    EXPECT_EQ(RecvToClose(browser), Response("first"));
    const auto requests = first.WaitForRequests(1);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].after, "");
    EXPECT_EQ(second.Connections(), 0u);
}

TEST_F(DirectConnectionTest, AnswerStillInFlightWhenTheOriginEndsIsNotCutShort) {
    const std::string body = Bytes(48 * 1024, 4);
    OriginServer origin(Response(body));
    // A small receive buffer keeps most of the answer in the proxy's
    // sending buffer until the browser reads.
    vxtest::ScopedSocket browser(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const int nSmall = 4096;
    setsockopt(browser, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&nSmall), sizeof nSmall);
    const sockaddr_in proxy = vxtest::Loopback(m_nPort);
    ASSERT_EQ(connect(browser, reinterpret_cast<const sockaddr*>(&proxy), sizeof proxy), 0);
    SendAll(browser, Get(origin));
    // The proxy has relayed everything and closed the origin's side before
    // the browser reads a byte.
    origin.WaitForRequests(1);
    EXPECT_SAME_BYTES(RecvToClose(browser), Response(body));
}

TEST_F(DirectConnectionTest, OriginLinkThroughADialUpInterfaceLeavesTheSharedLocalAddressAlone) {
    // The link set-up tries the dial-up interface first and binds to its
    // address, which it writes into the local address it is given.
    vxtest::ScopedInterfaceList interfaces("up,pointtopoint 127.0.0.3 255.255.255.255\n"
                                           "up,loopback 127.0.0.1 255.0.0.0\n");
    OriginServer origin(Response("ok"));
    auto browser = Browser();
    SendAll(browser, Get(origin));
    EXPECT_EQ(RecvToClose(browser), Response("ok"));
    EXPECT_EQ(origin.WaitForRequests(1)[0].peer, "127.0.0.3");

    const CSocketAddress local = m_Manager.GetLocalAddress(0);
    EXPECT_EQ(local.GetAddress(), INADDR_ANY);
    EXPECT_EQ(local.GetPort(), 0);
}

TEST_F(DirectConnectionTest, OriginThatDoesNotAnswerHoldsUpNoOtherBrowserConnection) {
    vxtest::ScopedConnectTimeout slowConnect(static_cast<DWORD>(vxtest::kPatience.count()));
    const vxtest::DeafListener deaf = vxtest::MakeDeafListener();
    auto waiting = Browser();
    SendAll(waiting, "GET http://127.0.0.1:" + std::to_string(deaf.port) + "/ HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(vxtest::Eventually([&] { return vxtest::ConnectPendingTo(deaf.port); }));

    OriginServer origin(Response("served"));
    auto served = Browser();
    SendAll(served, Get(origin));
    EXPECT_EQ(RecvToClose(served), Response("served"));
    // The first connection still waits for its origin.
    EXPECT_TRUE(vxtest::NothingArrives(waiting));
    m_Manager.m_dwStopWait = 100;
}

struct RefusedCase {
    const char* pszName;
    std::string request;
    const char* pszMessage;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.pszName;
}

class RefusedRequest : public DirectConnectionTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequest, GetsAnErrorPageAndReachesNoOrigin) {
    OriginServer origin(Response("never"));
    std::string request = GetParam().request;
    const std::string port = std::to_string(origin.Port());
    for (size_t at; (at = request.find("PORT")) != std::string::npos;)
        request.replace(at, 4, port);
    auto browser = Browser();
    SendAll(browser, request);

    const std::string page = RecvToClose(browser);
    EXPECT_EQ(page.rfind("HTTP/1.0 404 OK\r\n", 0), 0u) << page.substr(0, 200);
    EXPECT_NE(page.find(GetParam().pszMessage), std::string::npos) << page;
    EXPECT_EQ(origin.Connections(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    DirectConnection, RefusedRequest,
    testing::Values(
        RefusedCase{"Connect", "CONNECT 127.0.0.1:PORT HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "https"},
        RefusedCase{"Https", "GET https://127.0.0.1:PORT/ HTTP/1.1\r\n\r\n", "https"},
        RefusedCase{"OriginForm", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "not a proxy request"},
        RefusedCase{"OversizedLine", "GET http://127.0.0.1:PORT/" + std::string(100000, 'a'), "too long"},
        RefusedCase{"Chunked",
                    "POST http://127.0.0.1:PORT/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
                    "transfer coding"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.pszName; });

TEST_F(DirectConnectionTest, OriginThatCannotBeReachedGivesAnErrorPageNamingIt) {
    const USHORT nClosed = proxytest::FreePort();
    auto browser = Browser();
    SendAll(browser, "GET http://127.0.0.1:" + std::to_string(nClosed) + "/ HTTP/1.1\r\n\r\n");
    const std::string page = RecvToClose(browser);
    EXPECT_NE(page.find("Can't connect to the web server"), std::string::npos) << page;
    EXPECT_NE(page.find(std::to_string(nClosed)), std::string::npos) << page;
}

TEST_F(DirectConnectionTest, BrowserThatLeavesBeforeItsRequestEndsTheConnection) {
    OriginServer origin(Response("never"));
    {
        auto browser = Browser();
        SendAll(browser, "GET http://127.0.0.1:");
    }
    EXPECT_TRUE(vxtest::Eventually([&] { return m_Manager.GetConnectionCount() == 0; }));
    EXPECT_TRUE(m_Receiver.WaitFor(VP_STATUS_ENDED, 0, 0));
    EXPECT_EQ(origin.Connections(), 0u);
}

} // namespace
