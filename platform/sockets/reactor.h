#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class NativeSocket;

// The per-process thread that watches sockets selected with a named event
// (whose waiters in other processes cannot poll the socket) with epoll(7) and
// hands their readiness to NativeSocket::OnReadiness, which records the
// network events and signals the event. Sockets are watched one-shot: after a
// wake-up a socket is watched again only for what it still wants.
class Reactor {
public:
    // Made on first use; its thread runs until the process ends.
    static Reactor& Instance();

    // Watches fd for events (epoll bits) on behalf of socket, known by its id.
    // watched says whether fd is in the set already and is updated. Returns 0
    // or an errno value.
    int Watch(uint64_t id, const std::weak_ptr<NativeSocket>& socket, int fd, uint32_t events, bool& watched);
    // Stops watching fd and forgets the socket.
    void Unwatch(uint64_t id, int fd, bool& watched);

private:
    Reactor();
    [[noreturn]] void Run();

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
