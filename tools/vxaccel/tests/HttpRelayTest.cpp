// HTTP through the server to a real origin on loopback: text compressed with codec 1 and read back
// with zlib byte for byte, other and large bodies streamed, request bodies (plain, chunked and
// compressed) reaching the origin exactly, and the byte counts the server reports.
#include "tools/vxaccel/Script.h"
#include "tools/vxaccel/tests/Codec1TestSupport.h"
#include "tools/vxaccel/tests/HttpExchange.h"
#include "tools/vxaccel/tests/TestOrigin.h"
#include "tools/vxaccel/tests/TestServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace vxaccel::test {
namespace {

std::string Page(std::size_t size) {
    std::string text = "<!DOCTYPE html>\n<html><body>\n";
    for (int row = 0; text.size() < size; ++row) {
        text += "<tr><td class=\"name\">Row " + std::to_string(row) + "</td><td>" +
                std::to_string(row * 37 % 1000) + "</td></tr>\n";
    }
    return text.substr(0, size);
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

class HttpRelay : public testing::Test {
protected:
    explicit HttpRelay(const std::string& extraConfig = {})
        : m_server("authenticate = no\nallow_origins = 127.0.0.1:" + std::to_string(m_origin.Port()) + "\n" +
                   extraConfig) {}

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_origin.Port()) + path;
    }

    // The origin answers `path` with the bytes given.
    void Answer(const std::string& path, std::string response) {
        m_origin.Serve(
            path, [response = std::move(response)](const SeenRequest&, int fd) { WriteAll(fd, response); });
    }

    TestOrigin m_origin;
    TestServer m_server;
    WireClient m_client{m_server.Port()};
};

struct Body {
    std::string name;
    std::string contentType;
    std::string body;
    bool fromChunks; // the origin sends it chunked
    std::string extraFields;
    bool compressed;      // what the client must get
    bool chunked = false; // on the channel: a streamed body of unknown length
};

void PrintTo(const Body& c, std::ostream* out) {
    *out << c.name;
}

class ResponseBodies : public HttpRelay, public testing::WithParamInterface<Body> {};

TEST_P(ResponseBodies, ReachTheClientExactlyAndTextShrinks) {
    const Body& c = GetParam();
    Answer("/resource", c.fromChunks ? ChunkedResponse(c.contentType, c.body, 7000)
                                     : LengthResponse(c.contentType, c.body, c.extraFields));
    const HttpReply reply = Exchange(m_client, Get(Url("/resource?x=1")));
    ASSERT_EQ(reply.status, 200) << reply.channel.substr(0, 300);
    EXPECT_TRUE(reply.whole);
    EXPECT_EQ(reply.Field("Content-Type"), c.contentType);
    // A body goes with its length when it has one: the client's processor decodes only what it can
    // measure.
    if (c.chunked) {
        EXPECT_EQ(reply.Field("Transfer-Encoding"), "chunked");
        EXPECT_FALSE(reply.Has("Content-Length"));
    } else {
        EXPECT_EQ(reply.Field("Content-Length"), std::to_string(reply.body.size()));
        EXPECT_FALSE(reply.Has("Transfer-Encoding"));
    }
    if (c.compressed) {
        ASSERT_TRUE(reply.body.starts_with("VLX2"));
        EXPECT_EQ(ReadContainer(reply.body), c.body);
    } else {
        EXPECT_EQ(reply.body, c.body);
    }
    if (!c.extraFields.empty()) {
        EXPECT_EQ(reply.Field("Content-Encoding"), "gzip");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResponseBodies,
    testing::Values(Body{"Html", "text/html; charset=utf-8", Page(100000), false, "", true},
                    Body{"ChunkedCss", "text/css", Page(30000), true, "", true},
                    Body{"Script", "application/javascript", Page(20000), false, "", true},
                    Body{"Xml", "application/xml", Page(5000), false, "", true},
                    // Text the client would not decode goes as it is.
                    Body{"Json", "application/json", Page(5000), false, "", false},
                    Body{"Svg", "image/svg+xml", Page(8000), false, "", false},
                    // Text that does not shrink goes as it is.
                    Body{"TinyText", "text/plain", "ok", false, "", false},
                    Body{"RandomText", "text/plain", RandomBytes(5000, 1), false, "", false},
                    // A picture that does not decode passes unchanged (held like a picture, so with
                    // its length even when it came in chunks), and so does a body the origin
                    // compressed already.
                    Body{"Picture", "image/png", RandomBytes(50000, 2), false, "", false},
                    Body{"ChunkedPicture", "image/png", RandomBytes(50000, 3), true, "", false},
                    Body{"GzipText", "text/html", RandomBytes(3000, 4), false, "Content-Encoding: gzip\r\n",
                         false},
                    // A plain body that the client's reader would take for a container is sent in one.
                    Body{"LooksCompressed", "text/plain", "12345VLX2" + RandomBytes(100, 5), false, "", true},
                    Body{"Empty", "text/html", "", false, "", false}),
    [](const testing::TestParamInfo<Body>& info) { return info.param.name; });

class LargeBodies : public HttpRelay {
protected:
    LargeBodies() : HttpRelay("compress_limit = 100000\n") {}
};

TEST_F(LargeBodies, AboveTheLimitAreStreamedPlainWithTheirFraming) {
    const std::string text = Page(300000);
    Answer("/length", LengthResponse("text/html", text));
    const HttpReply withLength = Exchange(m_client, Get(Url("/length")));
    EXPECT_EQ(withLength.Field("Content-Length"), "300000");
    EXPECT_TRUE(withLength.whole);
    EXPECT_EQ(withLength.body, text);

    // Without a length the body stays chunked, so a cut one cannot pass for whole.
    Answer("/chunked", ChunkedResponse("text/html", text, 9000));
    const HttpReply chunked = Exchange(m_client, Get(Url("/chunked")));
    EXPECT_EQ(chunked.Field("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(chunked.Has("Content-Length"));
    EXPECT_TRUE(chunked.whole);
    EXPECT_EQ(chunked.body, text);
}

TEST_F(HttpRelay, ResponsesWithoutABodyKeepTheirHead) {
    Answer("/page", LengthResponse("text/html", Page(5000)));
    const HttpReply head = Exchange(m_client, "HEAD " + Url("/page") + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Field("Content-Type"), "text/html");
    // The client's processor does not know that the response answers a HEAD: a length would make it
    // wait for a body.
    EXPECT_FALSE(head.Has("Content-Length"));
    EXPECT_TRUE(head.channel.ends_with("\r\n\r\n"));
    EXPECT_EQ(m_origin.Requests().back().method, "HEAD");

    Answer("/unchanged", "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\nContent-Length: 5000\r\n\r\n");
    const HttpReply notModified = Exchange(m_client, Get(Url("/unchanged"), "If-None-Match: \"v1\"\r\n"));
    EXPECT_EQ(notModified.status, 304);
    EXPECT_EQ(notModified.Field("ETag"), "\"v1\"");
    EXPECT_EQ(notModified.Field("Content-Length"), "5000");
    EXPECT_TRUE(notModified.channel.ends_with("\r\n\r\n"));
}

// Reads a number that follows `key=` in a statistics line.
std::uint64_t Count(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    EXPECT_NE(at, std::string::npos) << key << " in " << line;
    return at == std::string::npos ? 0 : std::stoull(line.substr(at + key.size() + 2));
}

struct Upload {
    std::string name;
    std::string body;       // what the origin must get
    bool compressed;        // the client sends it in a codec 1 container
    bool chunked;           // as the processor sends a body of unknown size
    std::size_t packetSize; // of the request on the channel
};

void PrintTo(const Upload& c, std::ostream* out) {
    *out << c.name;
}

class Uploads : public HttpRelay, public testing::WithParamInterface<Upload> {};

std::string Chunked(std::string_view body, std::size_t chunk) {
    std::ostringstream out;
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        out << std::hex << std::min(chunk, body.size() - at) << "\r\n" << body.substr(at, chunk) << "\r\n";
    }
    out << "0\r\n\r\n";
    return out.str();
}

TEST_P(Uploads, ReachTheOriginExactlyAndComeBack) {
    const Upload& c = GetParam();
    m_origin.Serve("/echo", [](const SeenRequest& request, int fd) {
        WriteAll(fd, LengthResponse("application/octet-stream", request.body));
    });
    const std::string sent = c.compressed ? MakeContainer(c.body) : c.body;
    std::string request =
        "POST " + Url("/echo") + " HTTP/1.1\r\nContent-Type: application/octet-stream\r\nTQ: 40\r\n";
    request += c.chunked ? "Transfer-Encoding: chunked\r\n\r\n" + Chunked(sent, 30000)
                         : "Content-Length: " + std::to_string(sent.size()) + "\r\n\r\n" + sent;
    Bytes packets;
    for (std::size_t at = 0; at < request.size(); at += c.packetSize) {
        const Bytes packet =
            Packet(1, at == 0 ? kOpen : kData, std::string_view(request).substr(at, c.packetSize));
        packets.insert(packets.end(), packet.begin(), packet.end());
    }
    m_client.Send(packets);
    const HttpReply reply = ParseReply(ReadToClose(m_client, 1));

    ASSERT_EQ(reply.status, 200) << reply.channel.substr(0, 300);
    ASSERT_EQ(m_origin.Requests().size(), 1u);
    const std::vector<SeenRequest> requests = m_origin.Requests();
    const SeenRequest& seen = requests.front();
    EXPECT_EQ(seen.body.size(), c.body.size());
    EXPECT_TRUE(seen.body == c.body);
    EXPECT_EQ(seen.Field("Content-Length"), std::to_string(c.body.size()));
    EXPECT_FALSE(seen.Field("Transfer-Encoding"));
    EXPECT_FALSE(seen.Field("Expect"));
    EXPECT_EQ(seen.Field("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(reply.body == c.body);

    // What the link carried of the request, and whether its body came compressed.
    const std::string stats = m_server.WaitForStats("request link=1 channel=1 ");
    EXPECT_EQ(Count(stats, "request_in"), request.size());
    EXPECT_NE(stats.find(c.body.empty() ? " request_body=none "
                         : c.compressed ? " request_body=codec1 "
                                        : " request_body=plain "),
              std::string::npos)
        << stats;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Uploads,
    testing::Values(Upload{"SmallText", "name=value&x=1", false, false, 65480},
                    Upload{"HeadInTinyPackets", "name=value&x=1", false, false, 7},
                    Upload{"Empty", "", false, false, 65480},
                    Upload{"SeveralMegabytes", RandomBytes(3 << 20, 6), false, false, 65480},
                    Upload{"SeveralMegabytesCompressed", Page(3 << 20), true, false, 65480},
                    Upload{"CompressedBinary", RandomBytes(300000, 7), true, false, 1000},
                    Upload{"Chunked", RandomBytes(1 << 20, 8), false, true, 65480},
                    Upload{"ChunkedAndCompressed", Page(1 << 20), true, true, 65480}),
    [](const testing::TestParamInfo<Upload>& info) { return info.param.name; });

TEST_F(HttpRelay, RedirectsGoToTheClientUnfollowed) {
    Answer("/moved", "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n");
    Answer("/elsewhere", LengthResponse("text/plain", "followed"));
    const HttpReply reply = Exchange(m_client, Get(Url("/moved")));
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.Field("Location"), "/elsewhere");
    EXPECT_EQ(m_origin.Requests().size(), 1u);
}

TEST_F(HttpRelay, APostWithoutABodyTellsTheOriginItsLength) {
    m_origin.Serve("/form",
                   [](const SeenRequest&, int fd) { WriteAll(fd, LengthResponse("text/plain", "")); });
    EXPECT_EQ(Exchange(m_client, "POST " + Url("/form") + " HTTP/1.1\r\n\r\n").status, 200);
    ASSERT_TRUE(m_origin.WaitForRequests(1));
    EXPECT_EQ(m_origin.Requests().front().Field("Content-Length"), "0");
}

// The server keeps the libcurl handles of finished transfers for the next ones: each transfer goes
// as its own request says, with nothing of the one before.
TEST_F(HttpRelay, ATransferCarriesNothingOverFromTheOneBefore) {
    m_origin.Serve("/any", [](const SeenRequest& request, int fd) {
        WriteAll(fd, LengthResponse("text/plain", request.method + " " + request.body));
    });
    struct Step {
        std::string request;
        std::string method;
        std::string body; // what the origin gets
    };
    const Step steps[] = {
        {"HEAD " + Url("/any") + " HTTP/1.1\r\n\r\n", "HEAD", ""},
        {Get(Url("/any")), "GET", ""},
        {"POST " + Url("/any") + " HTTP/1.1\r\nX-First: 1\r\nContent-Length: 5\r\n\r\nhello", "POST",
         "hello"},
        {"DELETE " + Url("/any") + " HTTP/1.1\r\n\r\n", "DELETE", ""},
        {Get(Url("/any")), "GET", ""},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        const HttpReply reply = Exchange(m_client, step.request);
        ASSERT_EQ(reply.status, 200) << step.method;
        ASSERT_TRUE(m_origin.WaitForRequests(i + 1));
        const SeenRequest seen = m_origin.Requests().back();
        EXPECT_EQ(seen.method, step.method);
        EXPECT_EQ(seen.body, step.body) << step.method;
        EXPECT_EQ(seen.Field("X-First").has_value(), step.method == "POST") << step.method;
        if (step.method != "HEAD") {
            EXPECT_EQ(reply.body, step.method + " " + step.body);
        }
    }
}

std::uint16_t UnusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// A name that the hosts file gives 127.0.0.1, other than localhost (which libcurl answers by
// itself): libcurl looks it up on its resolver's thread, and the server watches the resolver's own
// socket for a while, which libcurl then closes without telling.
std::optional<std::string> LoopbackHostName() {
    std::ifstream hosts("/etc/hosts");
    std::string line;
    while (std::getline(hosts, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string address;
        std::string name;
        if (!(words >> address) || address != "127.0.0.1") {
            continue;
        }
        while (words >> name) {
            if (name != "localhost" && !name.ends_with(".localhost")) {
                return name;
            }
        }
    }
    return std::nullopt;
}

TEST(HttpOrigin, NamedThroughTheResolverIsFetchedEachTime) {
    const auto name = LoopbackHostName();
    if (!name) {
        GTEST_SKIP() << "the hosts file names 127.0.0.1 only as localhost";
    }
    TestOrigin origin;
    // The answer comes a while after the request, when only a wait on the connection's socket
    // can tell the server that it came.
    origin.Serve("/", [](const SeenRequest&, int fd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WriteAll(fd, LengthResponse("text/plain", "by name"));
    });
    const std::string authority = *name + ":" + std::to_string(origin.Port());
    // libcurl's connect timer, which would look at the socket in the end, stays far off.
    TestServer server("authenticate = no\norigin_connect_timeout_ms = 3600000\nallow_origins = " + authority +
                      "\n");
    WireClient client(server.Port());
    for (std::uint32_t channel = 1; channel <= 3; ++channel) {
        SendRequest(client, channel, Get("http://" + authority + "/"));
        EXPECT_EQ(ParseReply(ReadToClose(client, channel)).body, "by name") << "request " << channel;
    }
}

TEST(HttpOrigin, ThatCannotBeReachedIsABadGateway) {
    const std::uint16_t port = UnusedPort();
    TestServer server("authenticate = no\n");
    WireClient client(server.Port());
    const HttpReply reply = Exchange(client, Get("http://127.0.0.1:" + std::to_string(port) + "/"));
    EXPECT_EQ(reply.status, 502);
    EXPECT_NE(reply.body.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << reply.body;
    ExpectEcho(client, 2, "the link goes on");
}

TEST_F(HttpRelay, CountsTheBytesOfTheOriginAndOfTheLink) {
    const std::string response = LengthResponse("text/html", Page(200000));
    Answer("/page", response);
    const HttpReply reply = Exchange(m_client, Get(Url("/page")));
    ASSERT_EQ(reply.status, 200);

    const std::string request = m_server.WaitForStats("request link=1 channel=1 ");
    EXPECT_NE(request.find(" status=200 body=codec1 "), std::string::npos) << request;
    EXPECT_EQ(Count(request, "origin_in"), response.size());
    EXPECT_GT(Count(request, "origin_out"), 0u);
    EXPECT_EQ(Count(request, "link_out"), m_client.BytesReceived());
    EXPECT_LT(Count(request, "link_out") * 4, Count(request, "origin_in"));

    const std::uint64_t received = m_client.BytesReceived();
    m_client.ShutdownWrite();
    EXPECT_TRUE(m_client.ReadToEnd().empty());
    const std::string link = m_server.WaitForStats("link link=1 ");
    EXPECT_EQ(Count(link, "link_out"), received);
    EXPECT_EQ(Count(link, "origin_in"), response.size());
    EXPECT_GT(Count(link, "link_in"), 28u);
    EXPECT_TRUE(m_server.WaitForLog("link 1 bytes: "));
}

} // namespace
} // namespace vxaccel::test
