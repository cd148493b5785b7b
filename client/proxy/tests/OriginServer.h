#pragma once

// A small web server on loopback for the direct connection's tests: it reads
// one request (head and Content-Length body), answers with the response it
// was given, ends its sending side, and then records whatever else the
// connection brings until the other side closes.

#include "tests/support/vxtest_sockets.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace proxytest {

class OriginServer {
public:
    struct Request {
        std::string head;  // up to and including the empty line
        std::string body;  // Content-Length bytes
        std::string after; // what came after the body, up to the close
        std::string peer;  // the dotted address the connection came from
    };

    explicit OriginServer(std::string response);
    ~OriginServer();
    OriginServer(const OriginServer&) = delete;
    OriginServer& operator=(const OriginServer&) = delete;

    USHORT Port() const { return m_nPort; }
    // Waits (bounded) until n connections have ended; their requests.
    std::vector<Request> WaitForRequests(size_t n);
    // Waits (bounded) until n responses have been written whole.
    bool WaitForResponses(size_t n);
    size_t Connections();

private:
    void Accept();
    void Serve(vxtest::ScopedSocket connection);

    const std::string m_response;
    vxtest::ScopedSocket m_listener;
    USHORT m_nPort = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Request> m_requests;
    size_t m_nResponses = 0;
    size_t m_nConnections = 0;
    bool m_bStopping = false;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

// "HTTP/1.0 200 OK" with a Content-Length and the body.
std::string Response(const std::string& body);

} // namespace proxytest
