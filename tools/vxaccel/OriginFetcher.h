#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace vxaccel {

class OriginTransfer;

// Runs the transfers of every link on libcurl's multi interface, driven by the server's I/O loop:
// libcurl names the sockets it wants watched and the time it wants to be called back, and the loop
// tells it when they are ready. Nothing here blocks (names are looked up on libcurl's own threads), so
// one thread serves links and origins alike.
class OriginFetcher {
public:
    explicit OriginFetcher(asio::io_context& io);
    // Transfers that outlive it (held by handlers that the I/O loop destroys later) are taken off and
    // left inert.
    ~OriginFetcher();
    OriginFetcher(const OriginFetcher&) = delete;
    OriginFetcher& operator=(const OriginFetcher&) = delete;

    // A handle for a new transfer: one that an earlier transfer gave back, or a new one; null when
    // libcurl cannot make one. A handle given back keeps its allocations (the receive buffer of
    // 128 KiB among them), which a new handle would make, fault in and free again per request.
    CURL* TakeHandle();
    // A transfer is known to the fetcher for its whole life.
    void Attach(OriginTransfer& transfer);
    // Takes the transfer off and its handle back.
    void Detach(OriginTransfer& transfer);

    // A connection's socket, opened for a transfer: libcurl closes it through the fetcher's
    // close-socket call-back, so it may stay on the loop between transfers until then.
    void Opened(curl_socket_t socket);

    void Add(OriginTransfer& transfer);
    // Takes a running transfer off; nothing happens to one that is not running.
    void Remove(OriginTransfer& transfer);

private:
    struct SocketWatch;

    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* fetcher, void* watch);
    static int OnTimer(CURLM* multi, long timeoutMs, void* fetcher);
    static int OnCloseSocket(void* fetcher, curl_socket_t socket);

    void Watch(curl_socket_t socket, int what);
    // libcurl no longer watches the socket: a connection's stays on the loop for a later transfer;
    // any other (the name resolver's) may be closed without the call-back, so it leaves now.
    void Idle(curl_socket_t socket);
    // libcurl closes the socket.
    void Forget(curl_socket_t socket);
    void Arm(const std::shared_ptr<SocketWatch>& watch);
    void Act(curl_socket_t socket, int events);
    // Hands each finished transfer its result, one at a time: a receiver may end other transfers.
    void Collect();

    asio::io_context& m_io;
    CURLM* m_multi;
    asio::steady_timer m_timer;
    // Moves with each of libcurl's timer calls, so that a posted call-back it has since replaced
    // does nothing.
    std::uint64_t m_timerGeneration = 0;
    std::map<curl_socket_t, std::shared_ptr<SocketWatch>> m_sockets;
    std::set<curl_socket_t> m_connections; // opened through Opened, not yet closed
    std::set<OriginTransfer*> m_transfers;
    std::set<OriginTransfer*> m_running;
    std::vector<CURL*> m_spareHandles; // reset, off the multi handle
};

} // namespace vxaccel
