#pragma once

#include "tools/vxaccel/Config.h"
#include "tools/vxaccel/HandlerFactory.h"
#include "tools/vxaccel/HandlerLoops.h"
#include "tools/vxaccel/HttpServices.h"
#include "tools/vxaccel/Listener.h"
#include "tools/vxaccel/Log.h"
#include "tools/vxaccel/MailServices.h"
#include "tools/vxaccel/Protocol.h"
#include "tools/vxaccel/ServerContext.h"
#include "tools/vxaccel/WorkerPool.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vxaccel {

class Link;

// The reference accelerator server: one listener per protocol on the configured address, and every
// link that connects served on the thread that calls Run; the links' channels run on handler
// threads, and compression on worker threads.
class Server {
public:
    // Binds and listens at once, so the ports are known before Run. Throws ConfigError for a bad
    // default mode and std::system_error when an address cannot be bound. `stats` takes the statistics
    // lines (one per HTTP request and one per link at its end).
    Server(Config config, Log log, Log stats = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::string Address() const;
    // The HTTP listener's port.
    std::uint16_t Port() const { return Port(Protocol::Http); }
    std::uint16_t Port(Protocol protocol) const;

    // Serves until Stop.
    void Run();
    // From any thread: closes the listeners and every link, and makes Run return.
    void Stop();

private:
    void Serve(asio::ip::tcp::socket socket, Protocol protocol);

    // Declared before the I/O context: the links that its pending handlers hold refer to them.
    const Config m_config;
    const Log m_log;
    const Log m_stats;
    const MailServices m_mail{m_config, m_stats};
    // Its HTTP mode uses m_http, which is ready before any channel opens.
    const HandlerFactory m_handlers;
    ServerContext m_context;
    asio::io_context m_io;
    const HttpServices m_http;
    // The channels that the links and the handler loops hold use the services above. The loops'
    // threads stop first (in the destructor), then the workers finish, posting their results to loops
    // that still exist, and the loops go with the handlers still pending on them.
    HandlerLoops m_loops;
    WorkerPool m_workers;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::map<std::uint64_t, std::shared_ptr<Link>> m_links;
    std::uint64_t m_nextLinkId = 1;
};

} // namespace vxaccel
