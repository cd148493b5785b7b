/*
 * Runs one detached thread that waits on an epoll set and passes reports on to sockets. Watch
 * stores a weak reference under the socket's id and arms the descriptor; Run looks the id up and
 * calls OnReadiness, which may come back into Watch or Unwatch. The mutex guards the id map only.
 */
#include "sockets/reactor.h"

#include "sockets/native_socket.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace platform {

struct Reactor::State {
    int epollFd = -1;
    std::mutex mutex;
    std::unordered_map<uint64_t, std::weak_ptr<NativeSocket>> sockets;
};

Reactor& Reactor::Instance() {
    // Never destroyed: sockets may be closed by static destructors at exit.
    static Reactor* const instance = new Reactor;
    return *instance;
}

Reactor::Reactor() : m_state(std::make_unique<State>()) {
    m_state->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_state->epollFd < 0)
        throw std::system_error(errno, std::generic_category(), "epoll_create1");
    std::thread([this] { Run(); }).detach();
}

int Reactor::Watch(uint64_t id, const std::weak_ptr<NativeSocket>& socket, int fd, uint32_t events,
                   bool& watched) {
    if (!watched) {
        // Entered before epoll_ctl, since a report can come at once and Run must find the id.
        std::lock_guard lock(m_state->mutex);
        m_state->sockets[id] = socket;
    }
    epoll_event ev{};
    // One report disarms the descriptor; it stays in the set, so the next Watch modifies it rather
    // than adding it.
    ev.events = events | EPOLLONESHOT;
    ev.data.u64 = id;
    if (::epoll_ctl(m_state->epollFd, watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) != 0)
        return errno;
    watched = true;
    return 0;
}

void Reactor::Unwatch(uint64_t id, int fd, bool& watched) {
    if (!watched)
        return;
    ::epoll_ctl(m_state->epollFd, EPOLL_CTL_DEL, fd, nullptr);
    watched = false;
    std::lock_guard lock(m_state->mutex);
    m_state->sockets.erase(id);
}

void Reactor::Run() {
    std::array<epoll_event, 64> events;
    for (;;) {
        // A failed wait returns -1, which skips the inner loop and waits again.
        const int count = ::epoll_wait(m_state->epollFd, events.data(), static_cast<int>(events.size()), -1);
        for (int i = 0; i < count; ++i) {
            std::shared_ptr<NativeSocket> socket;
            {
                // Held for the lookup only: OnReadiness can reach Watch or Unwatch, which take
                // this mutex and would deadlock.
                std::lock_guard lock(m_state->mutex);
                const auto found = m_state->sockets.find(events[i].data.u64);
                if (found != m_state->sockets.end())
                    socket = found->second.lock();
            }
            // A socket closed meanwhile is gone from the map (or about to be).
            if (socket)
                socket->OnReadiness();
        }
    }
}

} // namespace platform
