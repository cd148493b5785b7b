#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The test side of the link: packets put together byte by byte, independently of the server's
// framing code, over a blocking loopback socket.
namespace vxaccel::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kOpen = 0, kData = 3, kClose = 4, kLogin = 6, kLoginReply = 7,
                               kServerMessage = 9;

// The plain password "secret" as the client sends it, scrambled with the default key
// "Velorix Scrambler" by hand: 's'^'V', 'e' equals its key byte and stays, 'c'^'l', 'r'^'o', 'e'^'r',
// 't'^'i'.
inline const std::string kSecretScrambled = "\x25\x65\x0f\x1d\x17\x1d";

void Put32(Bytes& out, std::uint32_t value);
std::uint32_t Word(const Bytes& bytes, std::size_t offset);
Bytes Concat(const std::vector<Bytes>& parts);

// A packet as the client writes it: channel, 28, 0, total, 0, type, 0, then the body.
Bytes Packet(std::uint32_t channel, std::uint32_t type, std::string_view body = {});
// The login request: total size in words 3 and 4, then lu, user, 0, lp (unaligned), password, 0.
Bytes LoginPacket(std::string_view user, std::string_view password);

std::string Body(const Bytes& packet);

// The header a server packet must have: channel, 28, 0, its size, 0, type, 0.
testing::AssertionResult IsServerPacket(const Bytes& packet, std::uint32_t channel, std::uint32_t type);

class WireClient {
public:
    explicit WireClient(std::uint16_t port);
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    void Send(const Bytes& bytes);
    void ShutdownWrite();

    // The next whole packet; nothing when the server closed the link before one began. Throws when
    // the server sends nothing for a long time or closes inside a packet.
    std::optional<Bytes> ReadPacket();
    // The next packet, which must exist.
    Bytes Next();
    // Every byte up to the server's close.
    Bytes ReadToEnd();
    // The bytes one receive call gives (empty at the end, also after a reset).
    Bytes ReadSome();
    // Exactly `count` bytes, whatever they frame.
    Bytes ReadBytes(std::size_t count);

    // Sends the login request and returns the reply's status (the reply's layout is checked).
    std::uint32_t Login(std::string_view user, std::string_view password);

    int Fd() const { return m_fd; }
    // Every byte received on the link so far.
    std::uint64_t BytesReceived() const { return m_received; }

private:
    // 0 at the end of the link (orderly or reset).
    std::size_t Receive(std::uint8_t* data, std::size_t size);

    int m_fd = -1;
    std::uint64_t m_received = 0;
};

// Reads the next packet and checks its header and body.
void ExpectNext(WireClient& client, std::uint32_t channel, std::uint32_t type, const std::string& body);

// Opens `channel` in echo mode with `text` and checks the echo, which has to be the next packet, so
// nothing else came before it.
void ExpectEcho(WireClient& client, std::uint32_t channel, const std::string& text);

} // namespace vxaccel::test
