/*
 * Builds and parses raw packets on plain sockets, so a test can play the server against the client
 * under test. A Listener accepts on loopback and hands each descriptor to a Link, which owns it
 * from then on. Reads turn their wait into one deadline and poll before each recv, so a silent
 * client cannot hang them. Failures come back as short or empty results; only the Listener's
 * constructor throws.
 */
#include "comm/tests/LinkPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace linkpeer {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as "wait forever".
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// True also on end of stream or a socket error, which the caller's next recv then reports. An
// interrupted poll resumes with only the time still left.
bool WaitReadable(int fd, Clock::time_point deadline) {
    pollfd pfd{fd, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&pfd, 1, MillisecondsLeft(deadline));
        if (n >= 0)
            return n > 0;
        if (errno != EINTR)
            return false;
    }
}

// Low byte first: 28 goes out as 1C 00 00 00.
void PutWord(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

} // namespace

std::string Encode(const uint32_t (&words)[7], const std::string& body) {
    std::string out;
    for (uint32_t word : words)
        PutWord(out, word);
    return out + body;
}

std::string MakeHeader(uint32_t index, uint32_t type, uint32_t size) {
    const uint32_t words[7] = {index, 28, 0, size, 0, type, 0};
    return Encode(words, {});
}

std::string MakePacket(uint32_t index, uint32_t type, const std::string& body) {
    return MakeHeader(index, type, static_cast<uint32_t>(28 + body.size())) + body;
}

std::string MakeAuthReply(uint32_t status) {
    std::string body;
    PutWord(body, status);
    return MakePacket(0, 7, body);
}

// The body is code, text length, text: a 5-byte text makes a packet of 28 + 8 + 5 = 41 bytes.
std::string MakeServerMessage(int32_t code, const std::string& text) {
    std::string body;
    PutWord(body, static_cast<uint32_t>(code));
    PutWord(body, static_cast<uint32_t>(text.size()));
    return MakePacket(0, 9, body + text);
}

Link::Link(int fd) : m_fd(fd) {}

Link::~Link() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string Link::ReadBytes(size_t n, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    std::string out;
    // Asking for no more than is missing leaves the next packet's bytes in the socket.
    while (out.size() < n && WaitReadable(m_fd, deadline)) {
        char buf[65536];
        const ssize_t got = ::recv(m_fd, buf, std::min(sizeof(buf), n - out.size()), 0);
        if (got <= 0)
            break;
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

std::optional<Packet> Link::ReadPacket(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    const std::string header = ReadBytes(28, wait);
    if (header.size() < 28)
        return std::nullopt;
    Packet packet;
    std::memcpy(packet.words, header.data(), 28);
    // A size below the header's own would wrap around in the unsigned subtraction below, so such a
    // packet is returned without a body.
    if (packet.Size() < 28)
        return packet;
    // The body gets only what the header left of the wait.
    packet.body = ReadBytes(packet.Size() - 28, std::chrono::milliseconds(MillisecondsLeft(deadline)));
    if (packet.body.size() < packet.Size() - 28)
        return std::nullopt;
    return packet;
}

bool Link::WaitForEnd(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (WaitReadable(m_fd, deadline)) {
        char buf[65536];
        if (::recv(m_fd, buf, sizeof(buf), 0) <= 0)
            return true;
    }
    return false;
}

bool Link::IsQuiet(std::chrono::milliseconds wait) {
    return !WaitReadable(m_fd, Clock::now() + wait);
}

void Link::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a link the client has closed would raise SIGPIPE and
        // end the test process.
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // the client is gone; the test looks at what it saw
        }
        done += static_cast<size_t>(n);
    }
}

// Only the sending half is shut, so the client's remaining bytes can still be read.
void Link::Close() {
    ::shutdown(m_fd, SHUT_WR);
}

void Link::Reset() {
    // Lingering for zero seconds makes close send a reset instead of a FIN.
    const struct linger abortive { 1, 0 };
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    ::close(m_fd);
    // Keeps the destructor from closing a descriptor number that may be in use again.
    m_fd = -1;
}

Listener::Listener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_port(0) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // Binding to port 0 lets the system pick a free port, which getsockname then reads back.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(m_fd, 16) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("test listener: " + std::string(std::strerror(errno)));
    m_port = ntohs(addr.sin_port);
}

Listener::~Listener() {
    ::close(m_fd);
}

std::unique_ptr<Link> Listener::Accept(std::chrono::milliseconds wait) {
    if (!WaitReadable(m_fd, Clock::now() + wait))
        return nullptr;
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    return fd >= 0 ? std::make_unique<Link>(fd) : nullptr;
}

} // namespace linkpeer
