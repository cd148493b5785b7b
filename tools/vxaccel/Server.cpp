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
    : config_(std::move(config)), log_(std::move(log)),
      handlers_(config_), context_{config_, log_, handlers_, [this](std::uint64_t id) { links_.erase(id); },
                                   LoginCounter(config_.maxLoginNames)},
      acceptor_(io_), acceptPause_(io_) {
    try {
        handlers_.Check(config_.defaultMode);
    } catch (const ConfigError& e) {
        throw ConfigError(std::string("default_mode: ") + e.what());
    }
    const auto endpoint = ListenEndpoint(config_);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    endpoint_ = acceptor_.local_endpoint();
    log_.Write("listening on ", Address(), ":", Port());
    Accept();
}

Server::~Server() = default;

std::string Server::Address() const {
    return endpoint_.address().to_string();
}

std::uint16_t Server::Port() const {
    return endpoint_.port();
}

void Server::Run() {
    io_.run();
}

void Server::Stop() {
    asio::post(io_, [this] {
        std::error_code ignored;
        acceptor_.close(ignored);
        acceptPause_.cancel();
        const auto links = std::move(links_);
        links_.clear();
        for (const auto& [id, link] : links) {
            link->Close("server stopping");
        }
        io_.stop();
    });
}

void Server::Accept() {
    acceptor_.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) {
            return;
        }
        if (error && !OnlyThisConnection(error)) {
            PauseAccepting(error);
            return;
        }
        if (error) {
            log_.Write("accept failed: ", error.message());
        } else {
            Serve(std::move(socket));
        }
        Accept();
    });
}

void Server::PauseAccepting(const std::error_code& error) {
    if (acceptFailures_++ == 0) {
        log_.Write("accept failed: ", error.message(), "; accepting pauses, tried again every ",
                   kAcceptPause.count(), " ms");
    }
    acceptPause_.expires_after(kAcceptPause);
    acceptPause_.async_wait([this](const std::error_code& error) {
        if (!error) {
            Accept();
        }
    });
}

void Server::Serve(asio::ip::tcp::socket socket) {
    if (acceptFailures_ > 0) {
        log_.Write("accepting again after ", acceptFailures_, " failed attempts");
        acceptFailures_ = 0;
    }
    const std::uint64_t id = nextLinkId_++;
    auto link = std::make_shared<Link>(std::move(socket), id, context_);
    links_.emplace(id, link);
    link->Start();
}

} // namespace vxaccel
