/*
 * Keeps a TCP accept loop going: the constructor binds and listens, Start begins the first accept,
 * and each completion hands over its socket and begins the next. An error tied to one connection
 * is logged and skipped, while any other puts a timer wait before the next accept. The handlers
 * capture the bare object, so it must outlive them.
 */
#include "tools/vxaccel/Listener.h"

#include "tools/vxaccel/Log.h"

namespace vxaccel {

namespace {

constexpr std::chrono::milliseconds kAcceptPause{100};

// Failures that concern only the connection being accepted: the next one is accepted at once.
bool OnlyThisConnection(const std::error_code& error) {
    return error == asio::error::connection_aborted || error == asio::error::connection_reset ||
           error == std::errc::protocol_error || error == std::errc::operation_not_permitted;
}

} // namespace

Listener::Listener(asio::io_context& io, const asio::ip::tcp::endpoint& endpoint, Protocol protocol,
                   const Log& log, Serve serve)
    : m_protocol(protocol), m_log(log), m_serve(std::move(serve)), m_acceptor(io), m_acceptPause(io) {
    m_acceptor.open(endpoint.protocol());
    // Takes effect only when set between open and bind.
    m_acceptor.set_option(asio::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen();
    // Read back after the bind, because port 0 lets the system choose the port.
    m_endpoint = m_acceptor.local_endpoint();
    m_log.Write("listening on ", m_endpoint.address().to_string(), ":", m_endpoint.port(), " for ",
                ProtocolName(m_protocol));
}

void Listener::Start() {
    Accept();
}

void Listener::Close() {
    std::error_code ignored;
    m_acceptor.close(ignored);
    m_acceptPause.cancel();
}

void Listener::Accept() {
    m_acceptor.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
        // The is_open test catches an accept that had already succeeded when Close ran; its socket
        // is then dropped instead of served.
        if (error == asio::error::operation_aborted || !m_acceptor.is_open()) {
            return;
        }
        if (error && !OnlyThisConnection(error)) {
            PauseAccepting(error);
            return;
        }
        if (error) {
            m_log.Write("accept failed: ", error.message());
        } else {
            if (m_acceptFailures > 0) {
                m_log.Write("accepting again after ", m_acceptFailures, " failed attempts");
                m_acceptFailures = 0;
            }
            m_serve(std::move(socket), m_protocol);
        }
        Accept();
    });
}

void Listener::PauseAccepting(const std::error_code& error) {
    // Only the first failure in a row is logged; after 30 of them, the next successful accept
    // reports the count and resets it.
    if (m_acceptFailures++ == 0) {
        m_log.Write("accept failed: ", error.message(), "; accepting pauses, tried again every ",
                    kAcceptPause.count(), " ms");
    }
    m_acceptPause.expires_after(kAcceptPause);
    m_acceptPause.async_wait([this](const std::error_code& error) {
        // Close cancels the wait, which arrives here as an error and ends the loop.
        if (!error) {
            Accept();
        }
    });
}

} // namespace vxaccel
