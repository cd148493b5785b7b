#pragma once

#include "tools/vxaccel/tests/FieldList.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// An HTTP origin for the server's tests, on 127.0.0.1 at a port the system picks: each connection on a
// thread of its own, one request per connection, answered by the route for its path. It records every
// request it reads and counts the connections it is offered, so a test sees what reached it.
namespace vxaccel::test {

struct SeenRequest {
    std::string method;
    std::string target;
    FieldList fields;
    std::string body;

    // The value of the first field of that name (letter case ignored), or nothing.
    std::optional<std::string> Field(std::string_view name) const { return FindField(fields, name); }
};

class TestOrigin {
public:
    // Writes the answer to one request on the connection (a blocking socket).
    using Route = std::function<void(const SeenRequest& request, int fd)>;

    TestOrigin();
    ~TestOrigin();
    TestOrigin(const TestOrigin&) = delete;
    TestOrigin& operator=(const TestOrigin&) = delete;

    std::uint16_t Port() const { return m_port; }
    // The path without its query; a request for another path gets 404.
    void Serve(const std::string& path, Route route);

    std::size_t Connections() const { return m_connections; }
    std::vector<SeenRequest> Requests() const;
    // Waits, within a generous bound, until `count` requests were read.
    bool WaitForRequests(std::size_t count) const;

private:
    void AcceptLoop();
    void Handle(int fd);

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<std::size_t> m_connections{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, Route> m_routes;
    std::vector<SeenRequest> m_requests;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
};

// Writes every byte (blocking); false when the peer went away.
bool WriteAll(int fd, std::string_view bytes);

// A whole response with a Content-Length, and one whose body is chunked in pieces of `chunk` bytes.
std::string LengthResponse(std::string_view contentType, std::string_view body,
                           std::string_view extraFields = {});
std::string ChunkedResponse(std::string_view contentType, std::string_view body, std::size_t chunk);

} // namespace vxaccel::test
