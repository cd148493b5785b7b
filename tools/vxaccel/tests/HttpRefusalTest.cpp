// What the server answers itself and never fetches: tunnels, other schemes, origins outside the
// allow-list, malformed and oversized requests. And what it never passes on: hop-by-hop fields, the
// client processor's own lines, and a user name from a header.
#include "tools/vxaccel/tests/Codec1TestSupport.h"
#include "tools/vxaccel/tests/HttpExchange.h"
#include "tools/vxaccel/tests/TestOrigin.h"
#include "tools/vxaccel/tests/TestServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace vxaccel::test {
namespace {

struct Refusal {
    std::string name;
    // The request, given the allowed origin's port and that of another origin on loopback.
    std::function<std::string(const std::string& allowed, const std::string& other)> request;
    int status;
};

void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

class Refusals : public testing::TestWithParam<Refusal> {
protected:
    TestOrigin m_allowed;
    TestOrigin m_other;
    TestServer m_server{"authenticate = no\nmax_request_body = 1000\nallow_origins = 127.0.0.1:" +
                        std::to_string(m_allowed.Port()) + "\n"};
    WireClient m_client{m_server.Port()};
};

TEST_P(Refusals, AreAnsweredAtOnceAndNeverFetched) {
    const std::string request =
        GetParam().request(std::to_string(m_allowed.Port()), std::to_string(m_other.Port()));
    const HttpReply reply = Exchange(m_client, request);
    EXPECT_EQ(reply.status, GetParam().status) << reply.body;
    EXPECT_EQ(reply.Field("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_TRUE(reply.body.starts_with("vxaccel: ")) << reply.body;
    EXPECT_TRUE(m_server.WaitForLog("link 1 channel 1 refused: " + std::to_string(GetParam().status)));

    // The link goes on, and a request the list allows is fetched: it is the first connection either
    // origin ever saw.
    m_allowed.Serve(
        "/", [](const SeenRequest&, int fd) { WriteAll(fd, LengthResponse("text/plain", "fetched")); });
    SendRequest(m_client, 2, Get("http://127.0.0.1:" + std::to_string(m_allowed.Port()) + "/"));
    EXPECT_EQ(ParseReply(ReadToClose(m_client, 2)).body, "fetched");
    EXPECT_EQ(m_allowed.Connections(), 1u);
    EXPECT_EQ(m_other.Connections(), 0u);
}

std::string Post(const std::string& url, const std::string& fields, const std::string& body) {
    return "POST " + url + " HTTP/1.1\r\n" + fields + "\r\n" + body;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    testing::Values(
        Refusal{"Connect",
                [](auto& a, auto&) {
                    return "CONNECT 127.0.0.1:" + a + " HTTP/1.1\r\nHost: 127.0.0.1:" + a + "\r\n\r\n";
                },
                405},
        Refusal{"Https", [](auto& a, auto&) { return Get("https://127.0.0.1:" + a + "/"); }, 501},
        Refusal{"Ftp", [](auto& a, auto&) { return Get("ftp://127.0.0.1:" + a + "/file"); }, 501},
        Refusal{"PortNotListed", [](auto&, auto& b) { return Get("http://127.0.0.1:" + b + "/"); }, 403},
        // A name the list does not hold (one that is never looked up beyond this machine, whatever
        // happens).
        Refusal{"NameNotListed", [](auto&, auto& b) { return Get("http://localhost:" + b + "/"); }, 403},
        Refusal{"LoopbackSpelledOtherwise", [](auto& a, auto&) { return Get("http://127.1:" + a + "/"); },
                403},
        Refusal{"PathForAnotherHost",
                [](auto&, auto& b) { return "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + b + "\r\n\r\n"; }, 403},
        Refusal{"UserInformation",
                [](auto& a, auto& b) { return Get("http://127.0.0.1:" + a + "@127.0.0.1:" + b + "/"); }, 400},
        Refusal{"MalformedField",
                [](auto& a, auto&) { return "GET http://127.0.0.1:" + a + "/ HTTP/1.1\r\nHost\r\n\r\n"; },
                400},
        Refusal{"Version", [](auto& a, auto&) { return "GET http://127.0.0.1:" + a + "/ HTTP/2.0\r\n\r\n"; },
                505},
        Refusal{"HeadTooLarge",
                [](auto& a, auto&) {
                    return Get("http://127.0.0.1:" + a + "/", "X-Big: " + std::string(70000, 'x') + "\r\n");
                },
                431},
        Refusal{"BodyTooLarge",
                [](auto& a, auto&) {
                    return Post("http://127.0.0.1:" + a + "/", "Content-Length: 1001\r\n", "");
                },
                413},
        Refusal{"CompressedBodyTooLarge",
                [](auto& a, auto&) {
                    const std::string body = MakeContainer(std::string(5000, 'x'));
                    return Post("http://127.0.0.1:" + a + "/",
                                "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
                },
                400},
        Refusal{"CorruptCompressedBody",
                [](auto& a, auto&) {
                    std::string body = MakeContainer(std::string(500, 'x'));
                    body[body.size() - 3] ^= 0x55;
                    return Post("http://127.0.0.1:" + a + "/",
                                "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
                },
                400},
        Refusal{"BrokenChunks",
                [](auto& a, auto&) {
                    return Post("http://127.0.0.1:" + a + "/", "Transfer-Encoding: chunked\r\n", "zz\r\n");
                },
                400},
        Refusal{"UnknownCoding",
                [](auto& a, auto&) {
                    return Post("http://127.0.0.1:" + a + "/", "Transfer-Encoding: gzip\r\n", "");
                },
                501}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST(Refusal, OfAnOriginIsLoggedAndCounted) {
    TestServer server("authenticate = no\nallow_origins = 127.0.0.1\n");
    WireClient client(server.Port());
    EXPECT_EQ(Exchange(client, Get("http://127.0.0.2:8080/index.html")).status, 403);
    EXPECT_TRUE(server.WaitForLog(
        "link 1 channel 1 refused: 403 the origin 127.0.0.2:8080 is not in the allow-list"));
    const std::string stats = server.WaitForStats("request link=1 channel=1 ");
    EXPECT_NE(stats.find(" status=403 body=refused "), std::string::npos) << stats;
}

TEST(HopByHop, FieldsAndTheProcessorsOwnLinesNeverPassAndTheUserComesFromTheLogin) {
    TestOrigin origin;
    origin.Serve("/fields", [](const SeenRequest&, int fd) {
        WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close, X-Hop-Response\r\n"
                     "X-Hop-Response: gone\r\nKeep-Alive: timeout=5\r\nProxy-Authenticate: Basic\r\n"
                     "X-End: kept\r\nSet-Cookie: s=1\r\nSet-Cookie: t=2\r\nContent-Length: 2\r\n\r\nok");
    });
    TestServer server("[account alice]\npassword = secret\n");
    WireClient client(server.Port());
    ASSERT_EQ(client.Login("alice", kSecretScrambled), 1u);
    const std::string authority = "127.0.0.1:" + std::to_string(origin.Port());
    const HttpReply reply = Exchange(client, "POST http://" + authority +
                                                 "/fields HTTP/1.1\r\n"
                                                 "Host: " +
                                                 authority +
                                                 "\r\n"
                                                 "Connection: keep-alive, X-Hop-Request\r\n"
                                                 "Keep-Alive: 300\r\n"
                                                 "Proxy-Connection: keep-alive\r\n"
                                                 "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"
                                                 "TE: trailers\r\n"
                                                 "Upgrade: websocket\r\n"
                                                 "X-Hop-Request: gone\r\n"
                                                 "Expect: 100-continue\r\n"
                                                 "TQ: 40\r\n"
                                                 "X-Vx-User: mallory\r\n"
                                                 "Cookie: a=1\r\n"
                                                 "Authorization: Basic YWxpY2U6eA==\r\n"
                                                 "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0)\r\n"
                                                 "X-End: kept\r\n"
                                                 "X-Empty:\r\n"
                                                 "Content-Type: text/plain\r\n"
                                                 "Content-Length: 5\r\n"
                                                 "\r\nhello");
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_EQ(origin.Requests().size(), 1u);
    const std::vector<SeenRequest> requests = origin.Requests();
    const SeenRequest& seen = requests.front();
    for (const char* gone : {"Connection", "Keep-Alive", "Proxy-Connection", "Proxy-Authorization", "TE",
                             "Upgrade", "X-Hop-Request", "Expect", "TQ", "X-Vx-User", "Transfer-Encoding"}) {
        EXPECT_FALSE(seen.Field(gone)) << gone << ": " << *seen.Field(gone);
    }
    EXPECT_EQ(seen.Field("Host"), authority);
    EXPECT_EQ(seen.Field("Cookie"), "a=1");
    EXPECT_EQ(seen.Field("Authorization"), "Basic YWxpY2U6eA==");
    EXPECT_EQ(seen.Field("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0)");
    EXPECT_EQ(seen.Field("X-End"), "kept");
    EXPECT_EQ(seen.Field("X-Empty"), "");
    EXPECT_EQ(seen.Field("Content-Length"), "5");
    EXPECT_EQ(seen.body, "hello");

    for (const char* gone : {"Connection", "X-Hop-Response", "Keep-Alive", "Proxy-Authenticate"}) {
        EXPECT_FALSE(reply.Has(gone)) << gone;
    }
    EXPECT_EQ(reply.Field("X-End"), "kept");
    EXPECT_EQ(reply.body, "ok");
    int cookies = 0;
    for (const auto& [name, value] : reply.fields) {
        cookies += name == "Set-Cookie" ? 1 : 0;
    }
    EXPECT_EQ(cookies, 2);

    const std::string stats = server.WaitForStats("request link=1 channel=1 ");
    EXPECT_NE(stats.find(" user=\"alice\" "), std::string::npos) << stats;
    EXPECT_TRUE(server.WaitForLog(" for \"alice\", quality \"40\""));
}

} // namespace
} // namespace vxaccel::test
