#pragma once

// The server end of a link for tests: a loopback listener whose accepted
// links read and write raw packets of the channel protocol, so tests see the
// exact bytes the client puts on the wire and can send any bytes back,
// malformed ones included. Plain POSIX sockets; every wait is bounded.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace linkpeer {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kWait = 20s;

struct Packet {
    uint32_t words[7];
    std::string body;

    uint32_t Index() const { return words[0]; }
    uint32_t Size() const { return words[3]; }
    uint32_t Type() const { return words[5]; }
};

// A packet's bytes: the seven words, then the body.
std::string Encode(const uint32_t (&words)[7], const std::string& body);
// A header alone claiming a total size of `size`, whatever follows it:
// index, 28, 0, size, 0, type, 0.
std::string MakeHeader(uint32_t index, uint32_t type, uint32_t size);
// A server packet: its header (size 28 + body) and the body.
std::string MakePacket(uint32_t index, uint32_t type, const std::string& body = {});
std::string MakeAuthReply(uint32_t status);
std::string MakeServerMessage(int32_t code, const std::string& text);

class Link {
public:
    explicit Link(int fd);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // The next whole packet, or none when the link ended or the wait ran out.
    std::optional<Packet> ReadPacket(std::chrono::milliseconds wait = kWait);
    // Exactly n bytes, or fewer when the link ended or the wait ran out.
    std::string ReadBytes(size_t n, std::chrono::milliseconds wait = kWait);
    // Whether the client ends the link (end of stream or reset) within the wait;
    // bytes still coming are read and dropped.
    bool WaitForEnd(std::chrono::milliseconds wait = kWait);
    // Whether nothing arrives within the wait.
    bool IsQuiet(std::chrono::milliseconds wait);

    void Write(const std::string& bytes);
    // Ends the link with FIN, or with a reset.
    void Close();
    void Reset();

private:
    int m_fd;
};

class Listener {
public:
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    uint16_t Port() const { return m_port; }
    // The next link a client opens, or none within the wait.
    std::unique_ptr<Link> Accept(std::chrono::milliseconds wait = kWait);

private:
    int m_fd;
    uint16_t m_port;
};

} // namespace linkpeer
