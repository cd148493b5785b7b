#pragma once

#include "tools/vxaccel/Config.h"
#include "tools/vxaccel/HandlerFactory.h"
#include "tools/vxaccel/Log.h"
#include "tools/vxaccel/ServerContext.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vxaccel {

class Link;

// The reference accelerator server: listens on the configured address and serves every link that
// connects, on the thread that calls Run.
class Server {
public:
    // Binds and listens at once, so Port() is known before Run. Throws ConfigError for a bad default
    // mode and std::system_error when the address cannot be bound.
    Server(Config config, Log log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::string Address() const;
    std::uint16_t Port() const;

    // Serves until Stop.
    void Run();
    // From any thread: closes the listener and every link, and makes Run return.
    void Stop();

private:
    void Accept();
    // After a failure that trying again at once would only repeat (out of descriptors or memory),
    // accepting pauses for a while, with one log line, instead of spinning.
    void PauseAccepting(const std::error_code& error);
    void Serve(asio::ip::tcp::socket socket);

    // Declared before the I/O context: the links that its pending handlers hold refer to them.
    const Config m_config;
    const Log m_log;
    const HandlerFactory m_handlers;
    ServerContext m_context;
    asio::io_context m_io;
    asio::ip::tcp::acceptor m_acceptor;
    asio::ip::tcp::endpoint m_endpoint;
    asio::steady_timer m_acceptPause;
    std::size_t m_acceptFailures = 0; // in a row
    std::map<std::uint64_t, std::shared_ptr<Link>> m_links;
    std::uint64_t m_nextLinkId = 1;
};

} // namespace vxaccel
