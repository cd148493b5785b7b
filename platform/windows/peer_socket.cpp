/*
 * Opens Unix socket connections and moves one fixed-size WireMessage per packet over them.
 * ConnectToProcess hands out a descriptor only after PeerIsTrusted has matched the peer's
 * credentials. Sending and receiving do not wait, so a full or empty socket shows in the return
 * value.
 */
#include "windows/peer_socket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

UniqueFd ConnectToProcess(const std::filesystem::path& path, pid_t pid) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valid() ||
        ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A full backlog (EAGAIN) means the process stopped taking messages.
        SetLastError(errno == EAGAIN ? ERROR_NOT_ENOUGH_QUOTA : ERROR_INVALID_WINDOW_HANDLE);
        return {};
    }
    if (!PeerIsTrusted(fd.Get(), pid)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    return fd;
}

bool PeerIsTrusted(int fd, pid_t pid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel recorded these credentials at connect, or at listen for the listening side, so
    // they do not depend on anything the peer sends.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid() && (pid == 0 || credentials.pid == pid);
}

bool SendPacket(int fd, const WireMessage& packet) {
    // MSG_NOSIGNAL makes a closed peer fail the send instead of raising SIGPIPE in this process.
    return ::send(fd, &packet, sizeof packet, MSG_DONTWAIT | MSG_NOSIGNAL) ==
           static_cast<ssize_t>(sizeof packet);
}

int ReceivePacket(int fd, WireMessage& packet) {
    // MSG_TRUNC gives the real length, so a longer packet is caught.
    const ssize_t n = ::recv(fd, &packet, sizeof packet, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    // A closed peer makes recv return 0, which fails the size test and so gives -1, not the 0 that
    // means nothing is waiting.
    if (n != static_cast<ssize_t>(sizeof packet) || packet.magic != WireMessage::kMagic)
        return -1;
    return 1;
}

} // namespace platform
