#include "tools/vxaccel/Server.h"

#include "tools/vxaccel/ConfigError.h"
#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/Link.h"

#include <asio/post.hpp>

namespace vxaccel {

namespace {

constexpr std::chrono::milliseconds kAcceptPause{100};

// Failures that concern only the connection being accepted: the next one is accepted at once.
bool OnlyThisConnection(const std::error_code& error) {
    return error == asio::error::connection_aborted || error == asio::error::connection_reset ||
           error == std::errc::protocol_error || error == std::errc::operation_not_permitted;
}

asio::ip::tcp::endpoint ListenEndpoint(const Config& config) {
    std::error_code error;
    const auto address = asio::ip::make_address(config.listen, error);
    if (error) {
        throw ConfigError("listen: bad address " + text::Quote(config.listen));
    }
    return {address, config.port};
}

} // namespace

Server::Server(Config config, Log log)
    : m_config(std::move(config)), m_log(std::move(log)),
      m_handlers(m_config), m_context{m_config, m_log, m_handlers,
                                      [this](std::uint64_t id) { m_links.erase(id); },
                                      LoginCounter(m_config.maxLoginNames)},
      m_acceptor(m_io), m_acceptPause(m_io) {
    try {
        m_handlers.Check(m_config.defaultMode);
    } catch (const ConfigError& e) {
        throw ConfigError(std::string("default_mode: ") + e.what());
    }
    const auto endpoint = ListenEndpoint(m_config);
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(asio::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen();
    m_endpoint = m_acceptor.local_endpoint();
    m_log.Write("listening on ", Address(), ":", Port());
    Accept();
}

Server::~Server() = default;

std::string Server::Address() const {
    return m_endpoint.address().to_string();
}

std::uint16_t Server::Port() const {
    return m_endpoint.port();
}

void Server::Run() {
    m_io.run();
}

void Server::Stop() {
    asio::post(m_io, [this] {
        std::error_code ignored;
        m_acceptor.close(ignored);
        m_acceptPause.cancel();
        const auto links = std::move(m_links);
        m_links.clear();
        for (const auto& [id, link] : links) {
            link->Close("server stopping");
        }
        m_io.stop();
    });
}

void Server::Accept() {
    m_acceptor.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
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
            Serve(std::move(socket));
        }
        Accept();
    });
}

void Server::PauseAccepting(const std::error_code& error) {
    if (m_acceptFailures++ == 0) {
        m_log.Write("accept failed: ", error.message(), "; accepting pauses, tried again every ",
                    kAcceptPause.count(), " ms");
    }
    m_acceptPause.expires_after(kAcceptPause);
    m_acceptPause.async_wait([this](const std::error_code& error) {
        if (!error) {
            Accept();
        }
    });
}

void Server::Serve(asio::ip::tcp::socket socket) {
    if (m_acceptFailures > 0) {
        m_log.Write("accepting again after ", m_acceptFailures, " failed attempts");
        m_acceptFailures = 0;
    }
    const std::uint64_t id = m_nextLinkId++;
    auto link = std::make_shared<Link>(std::move(socket), id, m_context);
    m_links.emplace(id, link);
    link->Start();
}

} // namespace vxaccel
