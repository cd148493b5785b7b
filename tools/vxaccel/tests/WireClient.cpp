/*
 * Builds and takes apart packets and moves them over a blocking loopback TCP socket. All reading
 * goes through Receive, so the byte count and the treatment of a reset are the same for whole
 * packets, fixed counts and reads to the end. Socket errors and a link that ends too early surface
 * as exceptions, while wrong packet contents are reported as test expectations, after which the
 * test goes on.
 */
#include "tools/vxaccel/tests/WireClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vxaccel::test {

namespace {

// Generous: other builds and tests share the machine.
constexpr int kReceiveTimeoutSeconds = 60;

// Reads errno, so it has to be called right after the failed call, before another call can change
// it.
std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

// Lowest byte first, whatever the machine's own order: 0x01020304 is appended as 04 03 02 01.
void Put32(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 24));
}

std::uint32_t Word(const Bytes& bytes, std::size_t offset) {
    if (offset + 4 > bytes.size()) {
        throw std::out_of_range("no word at offset " + std::to_string(offset));
    }
    // The top byte is widened to unsigned before its shift: a byte promotes to int, and 0x80 or
    // more shifted by 24 would not fit there.
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes Packet(std::uint32_t channel, std::uint32_t type, std::string_view body) {
    Bytes out;
    Put32(out, channel);
    Put32(out, 28);
    Put32(out, 0);
    // The total counts the header too: the 8 bytes of "ECHO\nabc" give 36.
    Put32(out, static_cast<std::uint32_t>(28 + body.size()));
    Put32(out, 0);
    Put32(out, type);
    Put32(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes LoginPacket(std::string_view user, std::string_view password) {
    // 38 is the 28 bytes of header, two lengths of 4 bytes and two closing zeros, so "a" and "b"
    // give 40. The lengths written below leave the zeros out.
    const auto total = static_cast<std::uint32_t>(38 + user.size() + password.size());
    Bytes out;
    for (std::uint32_t word : {0u, 28u, 0u, total, total, kLogin, 0u}) {
        Put32(out, word);
    }
    Put32(out, static_cast<std::uint32_t>(user.size()));
    out.insert(out.end(), user.begin(), user.end());
    out.push_back(0);
    Put32(out, static_cast<std::uint32_t>(password.size()));
    out.insert(out.end(), password.begin(), password.end());
    out.push_back(0);
    return out;
}

testing::AssertionResult IsServerPacket(const Bytes& packet, std::uint32_t channel, std::uint32_t type) {
    const std::uint32_t expected[] = {channel, 28, 0, static_cast<std::uint32_t>(packet.size()), 0, type, 0};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // The size is tested first, so a packet shorter than its header fails at word 0, shown as
        // 0, instead of making Word throw.
        if (packet.size() < 28 || Word(packet, 4 * i) != expected[i]) {
            return testing::AssertionFailure()
                   << "word " << i << " is " << (packet.size() < 28 ? 0 : Word(packet, 4 * i)) << ", not "
                   << expected[i];
        }
    }
    return testing::AssertionSuccess();
}

std::string Body(const Bytes& packet) {
    // The clamp gives an empty body for a packet shorter than the header, where a fixed start
    // would lie past the end.
    return std::string(packet.begin() + std::min<std::size_t>(28, packet.size()), packet.end());
}

WireClient::WireClient(std::uint16_t port) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0) {
        throw SystemError("socket");
    }
    // With these bounds a send or recv that gets nowhere fails with an error, which ends the test
    // instead of hanging it.
    timeval timeout{kReceiveTimeoutSeconds, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The message is made before close, which may change errno. The socket is closed here
        // because the destructor does not run when the constructor throws.
        const auto error = SystemError("connect");
        close(m_fd);
        throw error;
    }
}

WireClient::~WireClient() {
    close(m_fd);
}

void WireClient::Send(const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a link the
        // server has closed show up as an error here, not as a SIGPIPE that would kill the test
        // process.
        const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            throw SystemError("send");
        }
        sent += static_cast<std::size_t>(n);
    }
}

void WireClient::ShutdownWrite() {
    shutdown(m_fd, SHUT_WR);
}

std::size_t WireClient::Receive(std::uint8_t* data, std::size_t size) {
    const ssize_t n = recv(m_fd, data, size, 0);
    if (n < 0 && errno == ECONNRESET) {
        return 0;
    }
    if (n < 0) {
        throw SystemError("recv");
    }
    m_received += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
}

std::optional<Bytes> WireClient::ReadPacket() {
    Bytes packet(28);
    // One receive may give from 1 to 28 bytes. Only an end before the first byte counts as no
    // packet; after 10 bytes, say, ReadBytes must still bring 18 and throws if the link ends.
    const std::size_t first = Receive(packet.data(), packet.size());
    if (first == 0) {
        return std::nullopt;
    }
    const Bytes header = ReadBytes(28 - first);
    std::copy(header.begin(), header.end(), packet.begin() + static_cast<std::ptrdiff_t>(first));
    const std::uint32_t total = Word(packet, 12);
    // The lower bound keeps total - 28 from wrapping round to a huge size, and the upper one, 1
    // MiB, stops a garbled length from asking for that much memory.
    if (total < 28 || total > (1u << 20)) {
        throw std::runtime_error("packet total size " + std::to_string(total));
    }
    const Bytes body = ReadBytes(total - 28);
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

Bytes WireClient::Next() {
    auto packet = ReadPacket();
    if (!packet) {
        throw std::runtime_error("the server closed the link instead of sending a packet");
    }
    return std::move(*packet);
}

Bytes WireClient::ReadToEnd() {
    Bytes all;
    for (Bytes some = ReadSome(); !some.empty(); some = ReadSome()) {
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

Bytes WireClient::ReadSome() {
    Bytes buffer(65536);
    buffer.resize(Receive(buffer.data(), buffer.size()));
    return buffer;
}

Bytes WireClient::ReadBytes(std::size_t count) {
    Bytes bytes(count);
    // A count of 0 never touches the socket, so a header that came whole, or a packet without a
    // body, does not block here.
    for (std::size_t have = 0; have < count;) {
        const std::size_t n = Receive(bytes.data() + have, count - have);
        if (n == 0) {
            throw std::runtime_error("the link ended after " + std::to_string(have) + " of " +
                                     std::to_string(count) + " bytes");
        }
        have += n;
    }
    return bytes;
}

std::uint32_t WireClient::Login(std::string_view user, std::string_view password) {
    Send(LoginPacket(user, password));
    const Bytes reply = Next();
    // These expectations do not stop the function; a reply of 28 bytes or less makes the last Word
    // throw.
    EXPECT_EQ(reply.size(), 32u);
    EXPECT_EQ(Word(reply, 0), 0u);
    EXPECT_EQ(Word(reply, 20), kLoginReply);
    return Word(reply, 28);
}

void ExpectNext(WireClient& client, std::uint32_t channel, std::uint32_t type, const std::string& body) {
    const Bytes packet = client.Next();
    EXPECT_TRUE(IsServerPacket(packet, channel, type));
    EXPECT_EQ(Body(packet), body);
}

void ExpectEcho(WireClient& client, std::uint32_t channel, const std::string& text) {
    client.Send(Packet(channel, kOpen, "ECHO\n" + text));
    ExpectNext(client, channel, kData, text);
}

} // namespace vxaccel::test
