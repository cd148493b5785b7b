#pragma once

// A browser written by hand, for what curl cannot be made to do: a request
// line in two writes, a second request on the same connection, a connection
// left open. Blocking BSD sockets on 127.0.0.1; every wait is bounded.

#include <cstdint>
#include <string>
#include <string_view>

namespace e2e {

// A response as it came: the head (status line and headers) and the body.
struct RawResponse {
    bool complete = false; // the head and as many body bytes as it announced
    std::string head;
    std::string body;
};

class RawClient {
public:
    // Connects to 127.0.0.1:port.
    explicit RawClient(std::uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return m_socket >= 0; }
    // Sends all bytes; false when the peer has closed or reset.
    bool Send(std::string_view bytes);
    // Waits until the server has read everything sent so far (its receive
    // queue on this connection is empty), so that the next Send arrives as a
    // read of its own.
    bool WaitUntilServerRead() const;
    // Reads one response with a Content-Length.
    RawResponse ReadResponse();
    // Reads until the peer closes; what came.
    std::string ReadToEnd();

private:
    // Reads more into m_pending; false at the peer's end or the bound.
    bool ReadMore();

    int m_socket = -1;
    std::uint16_t m_serverPort = 0;
    std::uint16_t m_localPort = 0;
    std::string m_pending; // read, not yet given out
};

} // namespace e2e
