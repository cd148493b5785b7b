/*
 * Speaks HTTP by hand over one blocking loopback connection, opened in the constructor and closed
 * in the destructor. ReadMore appends what arrives to m_pending; ReadResponse cuts one head and
 * body off its front and leaves the rest for the next call, while ReadToEnd hands out all that
 * remains. The local port noted at connect lets WaitUntilServerRead find the server's end in the
 * kernel's socket table. Check Connected before anything else, since a failed connect leaves
 * m_socket at -1.
 */
#include "tests/e2e/RawClient.h"

#include "tests/support/vxtest_eventually.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace e2e {

namespace {

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// The unread bytes of the TCP socket local -> remote on 127.0.0.1, from the
// kernel's table; -1 when there is no such socket.
long ReceiveQueue(std::uint16_t localPort, std::uint16_t remotePort) {
    char local[32], remote[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", localPort);
    std::snprintf(remote, sizeof remote, "0100007F:%04X", remotePort);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localAddress, remoteAddress, state, queues;
        fields >> slot >> localAddress >> remoteAddress >> state >> queues;
        // The queues column is send:receive in hex, so 00000000:0000001A yields 26.
        if (localAddress == local && remoteAddress == remote)
            return std::strtol(queues.substr(queues.find(':') + 1).c_str(), nullptr, 16);
    }
    // Distinct from 0, so that a vanished socket does not pass for a drained one in
    // WaitUntilServerRead.
    return -1;
}

} // namespace

RawClient::RawClient(std::uint16_t port) : m_serverPort(port) {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (m_socket < 0 ||
        ::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        return;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length);
    m_localPort = ntohs(local.sin_port);
}

RawClient::~RawClient() {
    if (m_socket >= 0)
        ::close(m_socket);
}

bool RawClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process. The call may take only part of the bytes, hence the
        // loop.
        const ssize_t n = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool RawClient::WaitUntilServerRead() const {
    // The server's port goes in as the local one, because the queue wanted is that of the server's
    // socket, not of m_socket.
    return vxtest::Eventually([this] { return ReceiveQueue(m_serverPort, m_localPort) == 0; });
}

bool RawClient::ReadMore() {
    pollfd readable{m_socket, POLLIN, 0};
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(vxtest::kPatience).count();
    if (::poll(&readable, 1, static_cast<int>(bound)) != 1)
        return false;
    char buffer[16384];
    const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    m_pending.append(buffer, static_cast<size_t>(n));
    return true;
}

RawResponse RawClient::ReadResponse() {
    RawResponse response;
    size_t headEnd;
    while ((headEnd = m_pending.find("\r\n\r\n")) == std::string::npos)
        if (!ReadMore()) {
            response.head = std::exchange(m_pending, {});
            return response;
        }
    response.head = m_pending.substr(0, headEnd + 4);
    m_pending.erase(0, headEnd + 4);
    // Without this field the response stays marked incomplete, and any body bytes remain in
    // m_pending.
    const size_t field = response.head.find("\r\nContent-Length:");
    if (field == std::string::npos)
        return response;
    // 17 is the length of the searched text, CR and LF included; strtoul skips the space before
    // the number.
    const size_t length = std::strtoul(response.head.c_str() + field + 17, nullptr, 10);
    while (m_pending.size() < length && ReadMore()) {
    }
    response.complete = m_pending.size() >= length;
    response.body = m_pending.substr(0, length);
    m_pending.erase(0, response.body.size());
    return response;
}

std::string RawClient::ReadToEnd() {
    while (ReadMore()) {
    }
    return std::exchange(m_pending, {});
}

} // namespace e2e
