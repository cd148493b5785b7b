/*
 * Turns packets from other processes into local posts and sends. Start binds the socket and
 * launches a detached thread; Run waits in epoll and hands listener events to Accept and those of
 * connections to Receive, which drains the socket. A post gets no answer, while a send carries a
 * completion that writes the reply to the connection it came from. A completion can outlive its
 * entry in m_connections, so it shares ownership and the descriptor stays open until the last
 * holder lets go.
 */
#include "windows/message_server.h"

#include "kernel/process_identity.h"
#include "windows/local_delivery.h"
#include "windows/peer_socket.h"
#include "windows/window_table.h"

#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

MessageServer& MessageServer::Instance() {
    // Never destroyed: its thread runs until the process ends.
    static auto* server = new MessageServer;
    return *server;
}

bool MessageServer::Start(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    if (m_startedBy == CurrentPid())
        return true;
    // After a fork the parent's thread is not here; start afresh.
    m_connections.clear();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The terminator must fit too: with Linux's 108-byte sun_path, a path of 107 characters passes
    // and one of 108 is refused.
    if (text.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    ::unlink(text.c_str()); // left by an earlier process with this id
    m_listener.Reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    m_epoll.Reset(::epoll_create1(EPOLL_CLOEXEC));
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_listener.Get();
    if (!m_listener.Valid() || !m_epoll.Valid() ||
        ::bind(m_listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener.Get(), SOMAXCONN) != 0 ||
        ::epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, m_listener.Get(), &ev) != 0)
        return false;
    std::thread([this] { Run(); }).detach();
    // Set only once everything worked, so a failed Start can be tried again.
    m_startedBy = CurrentPid();
    return true;
}

void MessageServer::Run() {
    epoll_event events[32];
    for (;;) {
        const int n = ::epoll_wait(m_epoll.Get(), events, 32, -1);
        // A failed wait, such as one interrupted by a signal, gives -1; this loop is then skipped
        // and the wait repeated.
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == m_listener.Get())
                Accept();
            else
                Receive(events[i].data.fd);
        }
    }
}

void MessageServer::Accept() {
    for (;;) {
        UniqueFd fd(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd.Valid())
            return;
        if (!PeerIsTrusted(fd.Get(), 0))
            continue;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd.Get();
        if (::epoll_ctl(m_epoll.Get(), EPOLL_CTL_ADD, fd.Get(), &ev) != 0)
            continue;
        std::lock_guard lock(m_mutex);
        // Read before the move below, which leaves fd empty.
        const int key = fd.Get();
        m_connections[key] = std::make_shared<UniqueFd>(std::move(fd));
    }
}

// The explicit removal matters when a completion still holds the connection: the descriptor then
// stays open, and epoll would go on reporting it.
void MessageServer::Drop(int fd) {
    ::epoll_ctl(m_epoll.Get(), EPOLL_CTL_DEL, fd, nullptr);
    std::lock_guard lock(m_mutex);
    m_connections.erase(fd);
}

// A peer that sends anything but a well-formed request for one of this
// process's windows is cut off.
void MessageServer::Receive(int fd) {
    std::shared_ptr<UniqueFd> connection;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_connections.find(fd);
        if (it == m_connections.end())
            return;
        connection = it->second;
    }
    WireMessage packet;
    for (int got; (got = ReceivePacket(fd, packet)) != 0;) {
        const auto hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(packet.hwnd));
        // got is tested first because packet holds no valid request after a failure. An ordinary
        // hang-up ends here too, as ReceivePacket gives -1 for it.
        if (got < 0 || ProcessOfHandle(hwnd) != CurrentPid() || !CanCrossProcesses(packet.message) ||
            (packet.kind != WireKind::Post && packet.kind != WireKind::Send)) {
            Drop(fd);
            return;
        }
        const auto wParam = static_cast<WPARAM>(packet.wParam);
        const auto lParam = static_cast<LPARAM>(packet.lParam);
        if (packet.kind == WireKind::Post) {
            PostToLocalWindow(hwnd, packet.message, wParam, lParam); // a post to a gone window is dropped
            continue;
        }
        // The completion copies packet because the loop reuses that buffer. The copy also echoes
        // hwnd, which RemoteMessenger::Send checks in the reply.
        SendToLocalWindow(hwnd, packet.message, wParam, lParam,
                          [connection, packet](LRESULT result, DWORD error) {
                              WireMessage reply = packet;
                              reply.kind = WireKind::Reply;
                              reply.result = result;
                              reply.error = error;
                              SendPacket(connection->Get(), reply); // the sender may have given up
                          });
    }
}

} // namespace platform
