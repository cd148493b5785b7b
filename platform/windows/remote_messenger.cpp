/*
 * Carries posts and sends to windows of other processes as packets, after checking that the window
 * is in the directory. Post reuses the connection that PostConnection caches per process id under
 * m_mutex, and reconnects once when sending fails. Send opens its own connection, writes the
 * request and waits through WaitUntil, so the reply read there can belong to no other send.
 */
#include "windows/remote_messenger.h"

#include "windows/message_pump.h"
#include "windows/peer_socket.h"
#include "windows/window_directory.h"

#include <cerrno>

namespace platform {
namespace {

WireMessage Packet(WireKind kind, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WireMessage packet;
    packet.kind = kind;
    packet.hwnd = reinterpret_cast<uintptr_t>(hwnd);
    packet.message = message;
    packet.wParam = wParam;
    packet.lParam = lParam;
    return packet;
}

// The window must be in the directory, owned by a live process.
bool Known(HWND hwnd) {
    if (WindowDirectory::Instance().Find(hwnd))
        return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

} // namespace

RemoteMessenger& RemoteMessenger::Instance() {
    // Never destroyed: threads that outlive static destruction may still use it.
    static auto* messenger = new RemoteMessenger;
    return *messenger;
}

// A failed connect leaves a null entry, so the next post tries again. Callers get shared
// ownership, so a thread can finish sending on a connection that another one has just replaced.
std::shared_ptr<UniqueFd> RemoteMessenger::PostConnection(pid_t pid, bool fresh) {
    std::lock_guard lock(m_mutex);
    auto& connection = m_posts[pid];
    if (!connection || fresh) {
        UniqueFd fd = ConnectToProcess(WindowDirectory::Instance().SocketPath(pid), pid);
        connection = fd.Valid() ? std::make_shared<UniqueFd>(std::move(fd)) : nullptr;
    }
    return connection;
}

bool RemoteMessenger::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Known(hwnd))
        return false;
    const pid_t pid = ProcessOfHandle(hwnd);
    const auto packet = Packet(WireKind::Post, hwnd, message, wParam, lParam);
    // A cached connection may belong to a process that has since restarted
    // its socket; one fresh attempt follows a failure.
    for (const bool fresh : {false, true}) {
        const auto connection = PostConnection(pid, fresh);
        if (!connection)
            return false;
        if (SendPacket(connection->Get(), packet))
            return true;
        // errno is still the one SendPacket left. A full socket is not retried on a fresh
        // connection, where this post could overtake those still queued on the old one.
        if (errno == EAGAIN) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

std::optional<LRESULT> RemoteMessenger::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                             MessageQueue::Clock::time_point deadline, MessageQueue& waiter,
                                             bool answer) {
    if (!Known(hwnd))
        return std::nullopt;
    const pid_t pid = ProcessOfHandle(hwnd);
    const UniqueFd fd = ConnectToProcess(WindowDirectory::Instance().SocketPath(pid), pid);
    if (!fd.Valid())
        return std::nullopt;
    if (!SendPacket(fd.Get(), Packet(WireKind::Send, hwnd, message, wParam, lParam))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }

    WireMessage reply;
    int got = 0;
    const auto readReply = [&] {
        // An error ends the wait as well (got is -1), so a peer that hangs up is noticed before
        // the deadline; the checks after the wait tell it from a reply.
        got = ReceivePacket(fd.Get(), reply);
        return got != 0;
    };
    if (!WaitUntil(waiter, readReply, deadline, answer, fd.Get()))
        return std::nullopt;
    if (got < 0 || reply.kind != WireKind::Reply || reply.hwnd != reinterpret_cast<uintptr_t>(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE); // the process ended before answering
        return std::nullopt;
    }
    // The receiver's error becomes this thread's last error, while a result of 0 with error 0
    // remains a valid answer, distinct from nullopt.
    if (reply.error) {
        SetLastError(reply.error);
        return std::nullopt;
    }
    return static_cast<LRESULT>(reply.result);
}

} // namespace platform
