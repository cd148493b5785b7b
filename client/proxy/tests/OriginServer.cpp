/*
 * Runs a loopback HTTP origin that sends a fixed response to each request and keeps what it
 * received. The constructor opens the listener and starts the acceptor, which gives each
 * connection a Serve thread of its own. Those threads share the request list and the counters
 * under m_mutex and signal m_changed, on which the test's waits sleep. A request is recorded only
 * when its connection has ended, so the list follows the order of closing, not of accepting.
 */
#include "client/proxy/tests/OriginServer.h"

#include "tests/support/vxtest_eventually.h"

#include <gtest/gtest.h>

namespace proxytest {

namespace {

// Reads until the buffer holds `until`, or count bytes after `from`.
bool ReadUntil(SOCKET s, std::string& buffer, const std::string& until) {
    char chunk[16384];
    // Searches the whole buffer after each read, so a mark split between two reads is still found.
    // Bytes read past the mark stay in the buffer for the caller.
    while (buffer.find(until) == std::string::npos) {
        const int n = recv(s, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

void ReadAtLeast(SOCKET s, std::string& buffer, size_t count) {
    char chunk[16384];
    while (buffer.size() < count) {
        const int n = recv(s, chunk, sizeof chunk, 0);
        if (n <= 0)
            return;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

size_t ContentLength(const std::string& head) {
    const std::string name = "\r\nContent-Length:";
    const size_t at = head.find(name);
    // stoul skips the blank and stops at the CR: "\r\nContent-Length: 5\r\n" gives 5. A head
    // without the field counts as having no body.
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + name.size()));
}

} // namespace

std::string Response(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

OriginServer::OriginServer(std::string response) : m_response(std::move(response)) {
    m_listener = vxtest::MakeListener(m_nPort);
    m_acceptor = std::thread([this] { Accept(); });
}

OriginServer::~OriginServer() {
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    // Wakes the acceptor, which then sees the stop.
    vxtest::ConnectLoopback(m_nPort);
    // Only the acceptor adds to m_threads, so the list can be walked without the lock once it has
    // ended. Serve takes m_mutex itself; holding it across these joins would deadlock.
    m_acceptor.join();
    for (auto& thread : m_threads)
        thread.join();
}

void OriginServer::Accept() {
    for (;;) {
        vxtest::ScopedSocket connection(accept(m_listener, nullptr, nullptr));
        std::lock_guard lock(m_mutex);
        if (m_bStopping || connection.get() == INVALID_SOCKET)
            return;
        ++m_nConnections;
        // release() keeps the local guard from closing the socket at the end of this pass; Serve's
        // parameter becomes its owner.
        m_threads.emplace_back([this, s = connection.release()] { Serve(vxtest::ScopedSocket(s)); });
    }
}

void OriginServer::Serve(vxtest::ScopedSocket connection) {
    const DWORD dwPatience = static_cast<DWORD>(vxtest::kPatience.count());
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&dwPatience),
               sizeof dwPatience);
    Request request;
    sockaddr_in peer{};
    int cbPeer = sizeof peer;
    if (getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &cbPeer) == 0)
        request.peer = inet_ntoa(peer.sin_addr);
    std::string buffer;
    if (ReadUntil(connection, buffer, "\r\n\r\n")) {
        const size_t headEnd = buffer.find("\r\n\r\n") + 4;
        request.head = buffer.substr(0, headEnd);
        const size_t cbBody = ContentLength(request.head);
        ReadAtLeast(connection, buffer, headEnd + cbBody);
        request.body = buffer.substr(headEnd, cbBody);
        buffer.erase(0, std::min(buffer.size(), headEnd + cbBody));

        send(connection, m_response.data(), static_cast<int>(m_response.size()), 0);
        {
            std::lock_guard lock(m_mutex);
            ++m_nResponses;
        }
        m_changed.notify_all();
        // Ends only the sending side: the client sees the response end, while the loop below still
        // collects what it sends.
        shutdown(connection, SD_SEND);
    }
    char chunk[16384];
    for (int n; (n = recv(connection, chunk, sizeof chunk, 0)) > 0;)
        buffer.append(chunk, static_cast<size_t>(n));
    // When no whole head arrived, head and body stay empty and the partial bytes end up here.
    request.after = buffer;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    m_changed.notify_all();
}

std::vector<OriginServer::Request> OriginServer::WaitForRequests(size_t n) {
    std::unique_lock lock(m_mutex);
    EXPECT_TRUE(m_changed.wait_for(lock, vxtest::kPatience, [&] { return m_requests.size() >= n; }))
        << "the origin saw " << m_requests.size() << " of " << n << " requests";
    return m_requests;
}

bool OriginServer::WaitForResponses(size_t n) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, vxtest::kPatience, [&] { return m_nResponses >= n; });
}

size_t OriginServer::Connections() {
    std::lock_guard lock(m_mutex);
    return m_nConnections;
}

} // namespace proxytest
