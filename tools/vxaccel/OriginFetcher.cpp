#include "tools/vxaccel/OriginFetcher.h"

#include "tools/vxaccel/OriginTransfer.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>

#include <mutex>
#include <stdexcept>

#include <unistd.h>

namespace vxaccel {

struct OriginFetcher::SocketWatch {
    SocketWatch(asio::io_context& io, curl_socket_t socket) : descriptor(io, socket), socket(socket) {}

    // Watches libcurl's socket without owning it: libcurl closes it.
    asio::posix::stream_descriptor descriptor;
    curl_socket_t socket;
    int what = 0; // CURL_POLL_IN, _OUT or _INOUT
    bool reading = false;
    bool writing = false;
    bool forgotten = false;
};

namespace {

// As many as transfers run at once in a busy moment; more are made when needed and freed after.
constexpr std::size_t kMaxSpareHandles = 256;

void InitialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw std::runtime_error("libcurl cannot be initialised");
        }
    });
}

} // namespace

OriginFetcher::OriginFetcher(asio::io_context& io) : m_io(io), m_multi(nullptr), m_timer(io) {
    InitialiseCurl();
    m_multi = curl_multi_init();
    if (!m_multi) {
        throw std::runtime_error("libcurl cannot make a multi handle");
    }
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &OriginFetcher::OnSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &OriginFetcher::OnTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

OriginFetcher::~OriginFetcher() {
    for (OriginTransfer* transfer : m_transfers) {
        Remove(*transfer);
        transfer->Orphan();
    }
    for (auto& [socket, watch] : m_sockets) {
        watch->forgotten = true;
        watch->descriptor.release();
    }
    for (CURL* easy : m_spareHandles) {
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(m_multi);
}

CURL* OriginFetcher::TakeHandle() {
    if (m_spareHandles.empty()) {
        return curl_easy_init();
    }
    CURL* easy = m_spareHandles.back();
    m_spareHandles.pop_back();
    return easy;
}

void OriginFetcher::Attach(OriginTransfer& transfer) {
    m_transfers.insert(&transfer);
    // A connection keeps the call-back of the transfer that opened it, and libcurl may close it
    // much later for another: so the fetcher, not the transfer, is told.
    curl_easy_setopt(transfer.Handle(), CURLOPT_CLOSESOCKETFUNCTION, &OriginFetcher::OnCloseSocket);
    curl_easy_setopt(transfer.Handle(), CURLOPT_CLOSESOCKETDATA, this);
}

void OriginFetcher::Detach(OriginTransfer& transfer) {
    Remove(transfer);
    m_transfers.erase(&transfer);
    // Reset at once: the options point into the transfer, which is going.
    curl_easy_reset(transfer.Handle());
    if (m_spareHandles.size() < kMaxSpareHandles) {
        m_spareHandles.push_back(transfer.Handle());
    } else {
        curl_easy_cleanup(transfer.Handle());
    }
}

void OriginFetcher::Add(OriginTransfer& transfer) {
    if (m_running.insert(&transfer).second) {
        curl_multi_add_handle(m_multi, transfer.Handle());
    }
}

void OriginFetcher::Remove(OriginTransfer& transfer) {
    if (m_running.erase(&transfer) > 0) {
        curl_multi_remove_handle(m_multi, transfer.Handle());
    }
}

int OriginFetcher::OnSocket(CURL*, curl_socket_t socket, int what, void* fetcher, void*) {
    auto* self = static_cast<OriginFetcher*>(fetcher);
    if (what == CURL_POLL_REMOVE) {
        self->Idle(socket);
    } else {
        self->Watch(socket, what);
    }
    return 0;
}

int OriginFetcher::OnCloseSocket(void* fetcher, curl_socket_t socket) {
    auto* self = static_cast<OriginFetcher*>(fetcher);
    self->Forget(socket);
    self->m_connections.erase(socket);
    return ::close(socket);
}

int OriginFetcher::OnTimer(CURLM*, long timeoutMs, void* fetcher) {
    auto* self = static_cast<OriginFetcher*>(fetcher);
    self->m_timer.cancel();
    const std::uint64_t generation = ++self->m_timerGeneration;
    // libcurl must not be called back from inside its own call: even a time-out of 0 waits for the
    // loop. That one (libcurl asks for it with every new transfer) is posted, not timed: a timer due
    // first would be two timerfd_settime calls, to set it and then the next one.
    if (timeoutMs == 0) {
        asio::post(self->m_io, [self, generation] {
            if (generation == self->m_timerGeneration) {
                self->Act(CURL_SOCKET_TIMEOUT, 0);
            }
        });
    } else if (timeoutMs > 0) {
        self->m_timer.expires_after(std::chrono::milliseconds(timeoutMs));
        self->m_timer.async_wait([self](const std::error_code& error) {
            if (!error) {
                self->Act(CURL_SOCKET_TIMEOUT, 0);
            }
        });
    }
    return 0;
}

void OriginFetcher::Watch(curl_socket_t socket, int what) {
    auto& watch = m_sockets[socket];
    if (!watch) {
        watch = std::make_shared<SocketWatch>(m_io, socket);
    }
    watch->what = what;
    Arm(watch);
}

void OriginFetcher::Opened(curl_socket_t socket) {
    m_connections.insert(socket);
}

void OriginFetcher::Idle(curl_socket_t socket) {
    if (!m_connections.contains(socket)) {
        Forget(socket);
        return;
    }
    // A connection's socket stays known to the loop while it is open: a kept connection's next
    // transfer would otherwise register it anew (three epoll_ctl calls and an ioctl). A wait still
    // under way is left to end; libcurl ignores a socket it no longer watches.
    if (const auto it = m_sockets.find(socket); it != m_sockets.end()) {
        it->second->what = 0;
    }
}

void OriginFetcher::Forget(curl_socket_t socket) {
    const auto it = m_sockets.find(socket);
    if (it == m_sockets.end()) {
        return;
    }
    it->second->forgotten = true;
    // Cancels the waits and takes the socket off the loop before libcurl's close.
    it->second->descriptor.release();
    m_sockets.erase(it);
}

void OriginFetcher::Arm(const std::shared_ptr<SocketWatch>& watch) {
    const auto wait = [this, watch](asio::posix::stream_descriptor::wait_type type,
                                    bool SocketWatch::*waiting, int event) {
        (*watch).*waiting = true;
        watch->descriptor.async_wait(type, [this, watch, waiting, event](const std::error_code& error) {
            (*watch).*waiting = false;
            if (error || watch->forgotten) {
                return;
            }
            Act(watch->socket, event);
            if (!watch->forgotten) {
                Arm(watch);
            }
        });
    };
    if ((watch->what & CURL_POLL_IN) && !watch->reading) {
        wait(asio::posix::stream_descriptor::wait_read, &SocketWatch::reading, CURL_CSELECT_IN);
    }
    if ((watch->what & CURL_POLL_OUT) && !watch->writing) {
        wait(asio::posix::stream_descriptor::wait_write, &SocketWatch::writing, CURL_CSELECT_OUT);
    }
}

void OriginFetcher::Act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    Collect();
}

void OriginFetcher::Collect() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        char* owner = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        auto* transfer = reinterpret_cast<OriginTransfer*>(owner);
        const CURLcode result = message->data.result;
        Remove(*transfer);
        transfer->Finish(result);
    }
}

} // namespace vxaccel
