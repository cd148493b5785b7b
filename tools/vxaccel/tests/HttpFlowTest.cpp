// How an HTTP channel's response flows: a client that does not read holds the origin back instead of
// filling the server's memory, and fault rules cut responses for the client's tests.
#include "tools/vxaccel/Script.h"
#include "tools/vxaccel/tests/HttpExchange.h"
#include "tools/vxaccel/tests/TestOrigin.h"
#include "tools/vxaccel/tests/TestServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace vxaccel::test {
namespace {

constexpr std::size_t kHuge = 64u << 20;

// Writes the body without blocking, and notes how much it had written when the server first stopped
// taking bytes for a while; then finishes it.
class BlockingWatch {
public:
    void Serve(int fd) {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
            std::to_string(kHuge) + "\r\n\r\n";
        WriteAll(fd, head);
        const int small = 64 << 10;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        // A whole number of the pattern's periods, so the blocks continue it.
        const std::string block = FillPattern(251 * 4096);
        std::size_t sent = 0;
        while (sent < kHuge) {
            const std::size_t at = sent % block.size();
            const ssize_t n =
                send(fd, block.data() + at, std::min(block.size() - at, kHuge - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                return;
            }
            // A server that read on would make room within this time many times over.
            pollfd writable{fd, POLLOUT, 0};
            if (poll(&writable, 1, 250) == 0) {
                Blocked(sent);
                poll(&writable, 1, 60000);
            }
        }
        Blocked(kHuge); // never held back: the test need not wait
    }

    // How much was written when the server first held back, waiting for that or the end of the body
    // (within a generous bound); kHuge when it never held back.
    std::size_t WaitUntilBlocked() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_blockedAt.has_value(); });
        return m_blockedAt.value_or(kHuge);
    }

private:
    void Blocked(std::size_t sent) {
        const std::lock_guard lock(m_mutex);
        if (!m_blockedAt) {
            m_blockedAt = sent;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::size_t> m_blockedAt;
};

TEST(HttpFlow, AClientThatDoesNotReadHoldsTheOriginBack) {
    TestOrigin origin;
    BlockingWatch watch;
    origin.Serve("/huge", [&watch](const SeenRequest&, int fd) { watch.Serve(fd); });
    TestServer server("authenticate = no\nchannel_queue_limit = 65536\nsend_queue_limit = 262144\n");
    WireClient client(server.Port());
    SendRequest(client, 1, Get("http://127.0.0.1:" + std::to_string(origin.Port()) + "/huge"));

    // Without holding back the server would take all 64 MiB into memory. Held back, what was written
    // fits in the socket buffers on the way (a few megabytes each) and the bounded queues.
    const std::size_t blockedAt = watch.WaitUntilBlocked();
    EXPECT_LT(blockedAt, kHuge / 2) << "the origin was never held back";
    std::cout << "origin held back after " << blockedAt << " bytes\n";

    // Then everything comes, in order.
    const HttpReply reply = ParseReply(ReadToClose(client, 1));
    EXPECT_EQ(reply.Field("Content-Length"), std::to_string(kHuge));
    ASSERT_EQ(reply.body.size(), kHuge);
    EXPECT_TRUE(reply.body == FillPattern(kHuge)) << "the body differs";
}

// Channels that wait for room on a link the client reads slowly share it alike: they take turns, and
// none falls behind the others by more than a turn's worth. Each channel may hold its whole body, and
// the client reads only once the origins have sent everything, so the share is the link's doing alone
// however the origins' threads are scheduled.
TEST(HttpFlow, ChannelsWaitingForRoomShareTheLinkAlike) {
    constexpr std::uint32_t kChannels = 8;
    constexpr std::size_t kBody = 4u << 20;
    TestOrigin origin;
    const std::string body = FillPattern(kBody);
    std::atomic<std::uint32_t> sent{0};
    origin.Serve("/large", [&body, &sent](const SeenRequest&, int fd) {
        WriteAll(fd, LengthResponse("application/octet-stream", body));
        ++sent;
    });
    TestServer server("authenticate = no\nchannel_queue_limit = 8388608\nsend_queue_limit = 65536\n");
    WireClient client(server.Port());
    for (std::uint32_t channel = 1; channel <= kChannels; ++channel) {
        SendRequest(client, channel, Get("http://127.0.0.1:" + std::to_string(origin.Port()) + "/large"));
    }
    for (int wait = 0; wait < 6000 && sent < kChannels; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(sent, kChannels);
    // What the origins sent is then in the server's hands within a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Read in bursts with pauses, so that the channels wait for room. Counted from when every channel
    // has had its head, until one channel has had three quarters of its body (on a busy machine, one
    // whose origin's bytes reached the server first may be well ahead by then).
    std::vector<std::size_t> received(kChannels + 1);
    std::vector<std::size_t> total(kChannels + 1);
    std::vector<bool> started(kChannels + 1);
    bool counting = false;
    for (int count = 1; *std::max_element(total.begin(), total.end()) < kBody * 3 / 4; ++count) {
        const Bytes packet = client.Next();
        const std::uint32_t channel = Word(packet, 0);
        ASSERT_GE(channel, 1u);
        ASSERT_LE(channel, kChannels);
        started[channel] = true;
        total[channel] += packet.size() - 28;
        if (counting) {
            received[channel] += packet.size() - 28;
        } else {
            counting = std::count(started.begin() + 1, started.end(), true) == kChannels;
        }
        if (count % 16 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // A turn on a queue of 65536 bytes carries two full packets at most; the window's ends may each
    // cut one.
    constexpr std::size_t kTurn = 2 * 65480;
    const auto [least, most] = std::minmax_element(received.begin() + 1, received.end());
    EXPECT_LE(*most - *least, 2 * kTurn) << "most " << *most << " bytes, least " << *least;
}

// A response of the picture kind (passed as it comes) of 20000 bytes, for every faulty path.
class HttpFaults : public testing::Test {
protected:
    HttpFaults() {
        for (const char* path : {"/drop", "/stall", "/late", "/drop-after-all"}) {
            m_origin.Serve(path, [this](const SeenRequest&, int fd) {
                WriteAll(fd, LengthResponse("image/png", m_picture));
            });
        }
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_origin.Port()) + path;
    }

    // Channel 1's data up to the end of the link, as whole packets and the bytes of a cut one.
    std::pair<std::string, Bytes> ReadUntilTheLinkEnds() {
        const Bytes all = m_client.ReadToEnd();
        std::string data;
        std::size_t at = 0;
        while (at + 28 <= all.size() && at + Word(all, at + 12) <= all.size()) {
            const std::uint32_t size = Word(all, at + 12);
            EXPECT_EQ(Word(all, at), 1u);
            data.append(all.begin() + static_cast<std::ptrdiff_t>(at + 28),
                        all.begin() + static_cast<std::ptrdiff_t>(at + size));
            at += size;
        }
        return {data, Bytes(all.begin() + static_cast<std::ptrdiff_t>(at), all.end())};
    }

    const std::string m_picture = FillPattern(20000, 7);
    TestOrigin m_origin;
    TestServer m_server{"authenticate = no\n"
                        "[fault /drop]\ndrop 1000\n"
                        "[fault /stall]\nstall 500\n"
                        "[fault /late]\nstall 0\nlate too\\x20late\n"
                        "[fault /drop-after-all*]\ndrop 1000000\n"};
    WireClient m_client{m_server.Port()};
};

TEST_F(HttpFaults, DropEndsTheLinkInsideAPacketAfterItsCount) {
    SendRequest(m_client, 1, Get(Url("/drop")));
    const auto [data, cut] = ReadUntilTheLinkEnds();
    EXPECT_EQ(data.size(), 1000u);
    EXPECT_TRUE(data.starts_with("HTTP/1.1 200 OK\r\n"));
    // A header announcing a full packet, and only part of its body.
    ASSERT_GE(cut.size(), 28u);
    EXPECT_EQ(Word(cut, 0), 1u);
    EXPECT_EQ(Word(cut, 12), 28u + 65480u);
    EXPECT_LT(cut.size(), 28u + 65480u);
}

TEST_F(HttpFaults, DropWithALargerCountCutsTheLinkBeforeTheClose) {
    SendRequest(m_client, 1, Get(Url("/drop-after-all?x")));
    const auto [data, cut] = ReadUntilTheLinkEnds();
    const HttpReply reply = ParseReply(data);
    EXPECT_TRUE(reply.whole);
    EXPECT_EQ(reply.body, m_picture);
    EXPECT_GE(cut.size(), 28u);
}

TEST_F(HttpFaults, StallSendsItsCountAndThenNothingWhileTheLinkGoesOn) {
    SendRequest(m_client, 1, Get(Url("/stall")));
    std::string data;
    while (data.size() < 500) {
        const Bytes packet = m_client.Next();
        ASSERT_TRUE(IsServerPacket(packet, 1, kData));
        data += Body(packet);
    }
    EXPECT_EQ(data.size(), 500u);
    // Nothing more comes for channel 1: the next packet is the echo.
    ExpectEcho(m_client, 2, "the link goes on");
    m_client.Send(Packet(1, kClose));
    ExpectEcho(m_client, 3, "and nothing came late");
}

TEST_F(HttpFaults, LatePacketsFollowTheClientsClose) {
    SendRequest(m_client, 1, Get(Url("/late")));
    ExpectEcho(m_client, 2, "nothing came for channel 1");
    m_client.Send(Packet(1, kClose));
    ExpectNext(m_client, 1, kData, "too late");
    ExpectNext(m_client, 1, kClose, "");
}

TEST_F(HttpFaults, OtherPathsAreServedWhole) {
    for (const char* path : {"/fine", "/drop/more", "/stalls"}) {
        m_origin.Serve(path, [this](const SeenRequest&, int fd) {
            WriteAll(fd, LengthResponse("image/png", m_picture));
        });
        EXPECT_EQ(Exchange(m_client, Get(Url(path))).body, m_picture) << path;
    }
}

} // namespace
} // namespace vxaccel::test
