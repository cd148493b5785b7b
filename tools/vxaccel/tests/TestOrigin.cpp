/*
 * Runs a small HTTP server on the loopback address for tests to use as an origin. The constructor
 * opens the listener and starts AcceptLoop on its own thread, which gives each connection to
 * Handle on a further thread. Handle reads one request, records it, wakes waiting tests and lets
 * the route for the path write the answer, often with the response builders and WriteAll at the
 * end. Routes and recorded requests are shared between these threads and the test under one mutex.
 * The destructor stops accepting first and then waits for the connections still being handled.
 */
#include "tools/vxaccel/tests/TestOrigin.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace vxaccel::test {

namespace {

// Reads up to the blank line and then the Content-Length's body; nothing when the peer closes first.
std::optional<SeenRequest> ReadRequest(int fd) {
    std::string bytes;
    char buffer[65536];
    std::size_t headEnd = std::string::npos;
    // A read may end anywhere, even inside the blank line, so the search covers everything
    // gathered so far. It may also bring in part of the body, which is picked up below.
    while ((headEnd = bytes.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Zero means the peer closed; a negative result covers errors and the receive timeout that
        // Handle sets.
        if (n <= 0) {
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    SeenRequest request;
    // The views below point into bytes, so it must not change while they are in use; later reads
    // append to request.body instead. The last line has no line end of its own here, which is why
    // the searches below handle npos.
    std::string_view head = std::string_view(bytes).substr(0, headEnd);
    const std::size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    request.method = line.substr(0, line.find(' '));
    // The target lies between the first and the last space. For "GET /a HTTP/1.1" these are at 3
    // and 6, so it starts at 4 and has 6 - 3 - 1 = 2 characters.
    request.target = line.substr(request.method.size() + 1, line.rfind(' ') - request.method.size() - 1);
    head = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!head.empty()) {
        const std::size_t end = head.find("\r\n");
        const std::string_view field = head.substr(0, end);
        const std::size_t colon = field.find(':');
        std::string_view value = field.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        request.fields.emplace_back(field.substr(0, colon), value);
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
    }
    // Skips the four bytes of the blank line and keeps whatever part of the body came along with
    // the head.
    request.body = bytes.substr(headEnd + 4);
    const auto length = request.Field("Content-Length");
    const std::size_t wanted = length ? std::stoul(*length) : 0;
    // Asks only for what is still missing; with no Content-Length nothing more is read. A peer
    // that closes before the end makes the whole request count as unread.
    while (request.body.size() < wanted) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return std::nullopt;
        }
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    return request;
}

} // namespace

TestOrigin::TestOrigin() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left at zero, so bind lets the system choose one and getsockname then writes it
    // into address. The calls depend on each other in this order, and the first failure skips the
    // rest, which keeps its errno for the message.
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(m_listener, 64) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error(std::string("origin listener: ") + std::strerror(errno));
    }
    m_port = ntohs(address.sin_port);
    // Started last, when the listener and port are set. Clients may connect even before the loop
    // runs, because the socket is already listening and queues them.
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

TestOrigin::~TestOrigin() {
    m_stopping = true;
    // Wakes an accept that is blocking the loop. The descriptor is closed only after the join,
    // since its number could otherwise be reused while AcceptLoop still holds it.
    shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    close(m_listener);
    // With the acceptor gone the list no longer grows, so it is walked without the lock. Holding
    // the lock here could deadlock, as Handle needs it to finish.
    for (auto& thread : m_threads) {
        thread.join();
    }
}

void TestOrigin::Serve(const std::string& path, Route route) {
    const std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
}

std::vector<SeenRequest> TestOrigin::Requests() const {
    const std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so a test can go through it while further requests come
    // in.
    return m_requests;
}

bool TestOrigin::WaitForRequests(std::size_t count) const {
    std::unique_lock lock(m_mutex);
    // The condition is checked before waiting, so requests that arrived earlier count. The wait
    // releases the mutex, which lets Handle record more; the result is false if 60 seconds pass
    // first.
    return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_requests.size() >= count; });
}

void TestOrigin::AcceptLoop() {
    while (!m_stopping) {
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // These two concern one call or one connection, so the loop goes on. Other errors end
            // it, among them the one that follows the shutdown in the destructor.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        // Counted before anything is read, so a connection that closes without a request shows
        // here but not in Requests.
        ++m_connections;
        const std::lock_guard lock(m_mutex);
        // The thread takes fd by value and closes it once Handle returns, whichever way it
        // returns.
        m_threads.emplace_back([this, fd] {
            Handle(fd);
            close(fd);
        });
    }
}

void TestOrigin::Handle(int fd) {
    // A silent peer would otherwise keep this thread waiting, and with it the destructor that
    // joins it.
    timeval timeout{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const auto request = ReadRequest(fd);
    if (!request) {
        return;
    }
    Route route;
    {
        // The route is copied out and runs after the lock is released, so a slow one does not hold
        // up other connections and may itself call Requests. Recording comes before answering: a
        // client that has its response can rely on finding its request in the list.
        const std::lock_guard lock(m_mutex);
        m_requests.push_back(*request);
        m_changed.notify_all();
        // The query is cut off for the lookup, "/a?b=1" becoming "/a", but the recorded target
        // keeps it.
        const auto it = m_routes.find(request->target.substr(0, request->target.find('?')));
        if (it != m_routes.end()) {
            route = it->second;
        }
    }
    if (route) {
        route(*request, fd);
    } else {
        WriteAll(fd, LengthResponse("text/plain", "no route\n"));
    }
    // The answer is whole: the origin closes, and the server's next request makes a new connection.
    shutdown(fd, SHUT_WR);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the loop goes on with the rest. Without
        // MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which by default ends the whole
        // test process.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string LengthResponse(std::string_view contentType, std::string_view body,
                           std::string_view extraFields) {
    // extraFields goes in unchanged, so each field in it must bring its own line end.
    return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(contentType) + "\r\n" +
           std::string(extraFields) + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + std::string(body);
}

std::string ChunkedResponse(std::string_view contentType, std::string_view body, std::size_t chunk) {
    std::string out = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(contentType) +
                      "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    char size[32];
    // chunk must be above zero for the loop to advance. A body of 10 in chunks of 4 gives pieces
    // of 4, 4 and 2, with sizes written in hexadecimal; an empty body gives just the closing zero
    // chunk.
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string_view piece = body.substr(at, chunk);
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size;
        out += piece;
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace vxaccel::test
