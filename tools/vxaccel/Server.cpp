/*
 * Builds the server's parts, checks the configuration, and accepts links for each protocol on one
 * I/O context. A link is owned by m_links from Serve until the linkEnded callback erases it by id
 * or Stop takes the whole map. No lock guards that map, so changes to it belong on the thread in
 * Run, which is why Stop posts its work there.
 */
#include "tools/vxaccel/Server.h"

#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/Link.h"

#include <asio/post.hpp>

namespace vxaccel {

namespace {

asio::ip::address ListenAddress(const Config& config) {
    std::error_code error;
    const auto address = asio::ip::make_address(config.listen, error);
    if (error) {
        throw ConfigError("listen: bad address " + text::Quote(config.listen));
    }
    return address;
}

// The name of the setting that holds a protocol's default mode, for error messages; HTTP's has no
// prefix.
std::string DefaultModeKey(Protocol protocol) {
    switch (protocol) {
    case Protocol::Pop3:
        return "pop3_default_mode";
    case Protocol::Smtp:
        return "smtp_default_mode";
    case Protocol::Http:
        break;
    }
    return "default_mode";
}

} // namespace

// Members are built in the order of their declaration, not of this list. m_handlers and m_context
// therefore take the addresses of m_http and m_loops before those exist, and must not use them
// while being constructed themselves.
Server::Server(Config config, Log log, Log stats)
    : m_config(std::move(config)), m_log(std::move(log)), m_stats(std::move(stats)),
      m_handlers(m_config, &m_http, &m_mail), m_context{m_config,
                                                        m_log,
                                                        m_stats,
                                                        m_handlers,
                                                        m_loops,
                                                        [this](std::uint64_t id) { m_links.erase(id); },
                                                        LoginCounter(m_config.maxLoginNames)},
      m_http{m_config, m_workers, m_stats}, m_loops(m_config.handlerThreads), m_workers(m_config.workers) {
    for (const Protocol protocol : kProtocols) {
        // A bad mode is refused before any listener is made, with the setting's name put before
        // the message.
        try {
            m_handlers.Check(m_config.DefaultMode(protocol));
        } catch (const ConfigError& e) {
            throw ConfigError(DefaultModeKey(protocol) + ": " + e.what());
        }
    }
    const auto address = ListenAddress(m_config);
    for (const Protocol protocol : kProtocols) {
        m_listeners.push_back(std::make_unique<Listener>(
            m_io, asio::ip::tcp::endpoint(address, m_config.Port(protocol)), protocol, m_log,
            [this](asio::ip::tcp::socket socket, Protocol served) { Serve(std::move(socket), served); }));
    }
    // Listeners start only once all of them have been made, so a failure in making one leaves none
    // started.
    for (const auto& listener : m_listeners) {
        listener->Start();
    }
}

Server::~Server() {
    m_loops.Stop();
}

std::string Server::Address() const {
    return m_listeners.front()->Endpoint().address().to_string();
}

// Taken from the listener's endpoint rather than the configuration; 0 when no listener serves the
// protocol.
std::uint16_t Server::Port(Protocol protocol) const {
    for (const auto& listener : m_listeners) {
        if (listener->Served() == protocol) {
            return listener->Endpoint().port();
        }
    }
    return 0;
}

void Server::Run() {
    m_io.run();
}

void Server::Stop() {
    asio::post(m_io, [this] {
        for (const auto& listener : m_listeners) {
            listener->Close();
        }
        // The links are moved out first because closing one may call linkEnded, which erases from
        // m_links and would upset a loop over it. The local map also keeps each link alive while
        // it is being closed.
        const auto links = std::move(m_links);
        m_links.clear();
        for (const auto& [id, link] : links) {
            link->Close("server stopping");
        }
        m_io.stop();
    });
}

void Server::Serve(asio::ip::tcp::socket socket, Protocol protocol) {
    const std::uint64_t id = m_nextLinkId++;
    auto link = std::make_shared<Link>(std::move(socket), id, protocol, m_context);
    // The link is entered before it starts, so that if it ends during Start, linkEnded finds it to
    // erase. The local pointer keeps it alive until Start returns.
    m_links.emplace(id, link);
    link->Start();
}

} // namespace vxaccel
