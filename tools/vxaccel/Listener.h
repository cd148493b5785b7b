#pragma once

#include "tools/vxaccel/Protocol.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <cstdint>
#include <functional>

namespace vxaccel {

class Log;

// One listening socket of the server: accepts connections and hands each to the server with the
// protocol it serves.
class Listener {
public:
    using Serve = std::function<void(asio::ip::tcp::socket, Protocol)>;

    // Binds and listens at once; throws std::system_error when the address cannot be bound.
    Listener(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint, Protocol protocol, const Log& log,
             Serve serve);

    Protocol Served() const { return m_protocol; }
    const asio::ip::tcp::endpoint& Endpoint() const { return m_endpoint; }

    void Start();
    void Close();

private:
    void Accept();
    // After a failure that trying again at once would only repeat (out of descriptors or memory),
    // accepting pauses for a while, with one log line, instead of spinning.
    void PauseAccepting(const std::error_code& error);

    const Protocol m_protocol;
    const Log& m_log;
    const Serve m_serve;
    asio::ip::tcp::acceptor m_acceptor;
    asio::ip::tcp::endpoint m_endpoint;
    asio::steady_timer m_acceptPause;
    std::size_t m_acceptFailures = 0; // in a row
};

} // namespace vxaccel
