/*
 * Implements Winsock's socket behaviour over a Linux descriptor that is non-blocking from the
 * start. Calls try the system call first; if it would block, they return WSAEWOULDBLOCK or, in
 * blocking mode, wait in WaitReady and try again. The mutex guards the phase, the shut flags, the
 * time-outs and the event selection, and is released during waits so that Close can get in.
 * Accept, Recv and Send call Reenable to arm their event again. Results are 0 or a Winsock error.
 */
#include "sockets/native_socket.h"

#include "sockets/connect_timeout.h"
#include "sockets/fd_wait.h"
#include "sockets/reactor.h"
#include "sockets/wsa_error.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>

namespace platform {
namespace {

// Descriptor numbers are reused after a close; these ids count up from 1 and tell one socket
// object from the next.
std::atomic<uint64_t> g_nextSocketId{1};

// No byte swapping here or in FromSockaddr: both sides hold network order.
sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = endpoint.port;
    sin.sin_addr.s_addr = endpoint.address;
    return sin;
}

Ipv4Endpoint FromSockaddr(const sockaddr_in& sin) {
    return {sin.sin_addr.s_addr, sin.sin_port};
}

// 0 is Winsock's value for no limit, which the wait functions express as an empty optional.
std::optional<std::chrono::milliseconds> TimeoutOf(uint32_t milliseconds) {
    if (milliseconds == 0)
        return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

int IoFlagsOf(IoFlags flags) {
    return (flags.peek ? MSG_PEEK : 0) | (flags.outOfBand ? MSG_OOB : 0) |
           (flags.dontRoute ? MSG_DONTROUTE : 0);
}

int GetIntOption(int fd, int level, int name, int& value) {
    socklen_t length = sizeof value;
    return ::getsockopt(fd, level, name, &value, &length) == 0 ? 0 : WsaErrorFromErrno(errno);
}

// getsockname(2) or getpeername(2).
int NameOf(int fd, int (*query)(int, sockaddr*, socklen_t*), Ipv4Endpoint& out) {
    sockaddr_in sin{};
    socklen_t length = sizeof sin;
    if (query(fd, reinterpret_cast<sockaddr*>(&sin), &length) != 0)
        return WsaErrorFromErrno(errno);
    out = FromSockaddr(sin);
    return 0;
}

int SetIntOption(int fd, int level, int name, int value) {
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : WsaErrorFromErrno(errno);
}

} // namespace

NativeSocket::NativeSocket(SocketKind kind, int fd) : m_kind(kind), m_fd(fd), m_id(g_nextSocketId++) {}

// Sets out only on success.
int NativeSocket::Create(SocketKind kind, std::shared_ptr<NativeSocket>& out) {
    const bool tcp = kind == SocketKind::Tcp;
    const int fd = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            tcp ? IPPROTO_TCP : IPPROTO_UDP);
    if (fd < 0)
        return WsaErrorFromErrno(errno);
    // Winsock lets a listener take its port again while earlier connections of
    // that port wait in TIME_WAIT; Linux does so only with SO_REUSEADDR (which,
    // unlike Winsock's option, never lets two listeners share a port).
    if (tcp)
        SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
    out.reset(new NativeSocket(kind, fd));
    return 0;
}

// The only place that closes the descriptor. It runs when the last shared_ptr goes, so the number
// cannot be reused while a call still works with it.
NativeSocket::~NativeSocket() {
    StopWatching();
    ::close(m_fd);
}

// Marks the socket closed and wakes its waiters; the descriptor itself stays open until the object
// is destroyed. A second call does nothing.
void NativeSocket::Close() {
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    m_closed = true;
    m_selection = Selection{};
    StopWatching();
    // Blocking calls of other threads hold the object (and so the descriptor)
    // until they return: wake them.
    if (m_blockedCalls > 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

// Waits for poll events, with 0 for no limit. Call it without m_mutex held: it locks the mutex
// itself, and Close needs it while the wait goes on.
int NativeSocket::WaitReady(short events, uint32_t timeoutMs) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return WSAEINTR;
        // Counted under the same lock as the m_closed check, so Close either sees this call and
        // wakes it, or has already turned it away.
        ++m_blockedCalls;
    }
    const FdWaitResult result = WaitForFd(m_fd, events, TimeoutOf(timeoutMs));
    // Saved at once, because taking the lock may change errno.
    const int waitErrno = errno;
    std::lock_guard lock(m_mutex);
    --m_blockedCalls;
    // Looked at before the result: the shutdown in Close makes the descriptor ready, and that must
    // not pass for data or a connection.
    if (m_closed)
        return WSAEINTR;
    switch (result) {
    case FdWaitResult::Ready:
        return 0;
    case FdWaitResult::TimedOut:
        return WSAETIMEDOUT;
    case FdWaitResult::Terminated:
        return WSAEINTR;
    case FdWaitResult::Failed:
        break;
    }
    return WsaErrorFromErrno(waitErrno);
}

// Hands out the stored errno value once and clears it, so a single failure is not reported by two
// calls.
int NativeSocket::TakePendingError() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_pendingError, 0);
}

bool NativeSocket::IsNonBlocking() {
    std::lock_guard lock(m_mutex);
    return m_nonBlocking;
}

// The poll bits that hold right now, without waiting; a failed poll counts as none. The cast to
// uint16_t keeps a set top bit of the short from spreading into the upper half.
uint32_t NativeSocket::Readiness() const {
    pollfd entry{m_fd, POLLIN | POLLOUT | POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 ? static_cast<uint16_t>(entry.revents) : 0;
}

// Treats a failed query as 0, unlike BytesAvailable, which returns the error.
uint32_t NativeSocket::BytesWaiting() const {
    int count = 0;
    return ::ioctl(m_fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<uint32_t>(count) : 0;
}

int NativeSocket::Bind(const Ipv4Endpoint& local) {
    const sockaddr_in sin = ToSockaddr(local);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0)
        return WsaErrorFromErrno(errno);
    return 0;
}

int NativeSocket::Listen(int backlog) {
    // Linux would bind an unbound socket to a free port; Winsock refuses.
    Ipv4Endpoint local;
    if (const int error = LocalName(local))
        return error;
    // getsockname reports port 0 for a socket that has not been bound.
    if (local.port == 0)
        return WSAEINVAL;
    if (::listen(m_fd, backlog) != 0)
        return WsaErrorFromErrno(errno);
    std::lock_guard lock(m_mutex);
    m_phase = Phase::Listening;
    Reenable(0);
    return 0;
}

// Takes the next connection. The new socket has the listener's kind and starts in blocking mode as
// far as its callers see, though its descriptor never blocks. On failure out and peer keep their
// values.
int NativeSocket::Accept(std::shared_ptr<NativeSocket>& out, Ipv4Endpoint& peer) {
    int error = 0;
    for (;;) {
        sockaddr_in sin{};
        socklen_t length = sizeof sin;
        const int fd =
            ::accept4(m_fd, reinterpret_cast<sockaddr*>(&sin), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            out.reset(new NativeSocket(m_kind, fd));
            // No lock needed: no other thread has the new object yet.
            out->m_phase = Phase::Connected;
            peer = FromSockaddr(sin);
            break;
        }
        const int acceptErrno = errno;
        // ECONNABORTED: the caller left before it was taken; look for the next.
        if (acceptErrno == EINTR || acceptErrno == ECONNABORTED)
            continue;
        if (acceptErrno != EAGAIN) {
            error = WsaErrorFromErrno(acceptErrno);
            break;
        }
        if (IsNonBlocking()) {
            error = WSAEWOULDBLOCK;
            break;
        }
        // Being ready is no promise: another thread may take the connection first, and accept4
        // then reports EAGAIN again and the loop waits once more.
        if ((error = WaitReady(POLLIN, 0)) != 0)
            break;
    }
    std::lock_guard lock(m_mutex);
    // Reached on success and failure alike, so a failed accept also arms FD_ACCEPT again.
    Reenable(FD_ACCEPT);
    return error;
}

int NativeSocket::Connect(const Ipv4Endpoint& remote) {
    const sockaddr_in sin = ToSockaddr(remote);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0) {
        std::lock_guard lock(m_mutex);
        m_phase = Phase::Connected;
        // A connect that succeeds at once skips the Connecting phase, so its event is recorded
        // here.
        if (m_selection.mask & FD_CONNECT)
            Record(FD_CONNECT, 0);
        Reenable(0);
        return 0;
    }
    if (errno != EINPROGRESS)
        return WsaErrorFromErrno(errno);
    {
        // The phase changes before WSAEWOULDBLOCK is returned, and the block ends before the wait
        // below, which needs the mutex free.
        std::lock_guard lock(m_mutex);
        m_phase = Phase::Connecting;
        Reenable(FD_CONNECT);
        if (m_nonBlocking)
            return WSAEWOULDBLOCK;
    }
    // A blocking connect gives up as Windows does, long before Linux would.
    using Clock = std::chrono::steady_clock;
    // Fixed once, so that waking up early and waiting again does not lengthen the total.
    const auto deadline = Clock::now() + std::chrono::milliseconds(BlockingConnectTimeoutMs());
    for (;;) {
        // Rounded up: with 0.4 ms left the wait is 1 ms. Rounded down it would be 0, and the
        // connect would give up before its deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The check for left > 0 also matters because WaitReady takes 0 as no limit. The upper
        // bound keeps the value within the int that poll accepts.
        const int error =
            left > 0 ? WaitReady(POLLOUT, static_cast<uint32_t>(std::min<decltype(left)>(left, INT32_MAX)))
                     : WSAETIMEDOUT;
        std::lock_guard lock(m_mutex);
        if (error) {
            AbandonConnect();
            return error;
        }
        // A writable descriptor may mean success or failure. A value of 0 or more is the final
        // outcome as an errno value; a negative one means the connect is still undecided, and the
        // loop waits again.
        const int connectErrno = CompleteConnect(Readiness());
        if (connectErrno >= 0)
            return WsaErrorFromErrno(connectErrno);
    }
}

// Call with m_mutex held. It acts only while the connect is still pending, so a connection
// completed in the meantime is left alone.
void NativeSocket::AbandonConnect() {
    if (m_closed || m_phase != Phase::Connecting)
        return;
    // Dissolving the association stops the kernel's further SYNs; the socket
    // may connect again.
    const sockaddr unspecified{AF_UNSPEC, {}};
    ::connect(m_fd, &unspecified, sizeof unspecified);
    m_phase = Phase::Idle;
}

// In blocking mode sends everything, in as many pieces as the kernel takes. With 10000 bytes of
// which 4000 go first, the next turn starts at byte 4000 with 6000 left; if that then times out,
// the call returns 0 with sent at 4000.
int NativeSocket::Send(const void* data, size_t length, IoFlags flags, size_t& sent) {
    sent = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_sendShut)
            return WSAESHUTDOWN;
    }
    if (const int pending = TakePendingError())
        return WsaErrorFromErrno(pending);
    const auto* bytes = static_cast<const char*>(data);
    for (;;) {
        // MSG_NOSIGNAL turns a broken connection into EPIPE; without it SIGPIPE would by default
        // end the process.
        const ssize_t n =
            ::send(m_fd, bytes + sent, length - sent, IoFlagsOf(flags) | MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            // A non-blocking send is content with a part, and the caller learns from sent how much
            // went.
            if (sent == length || IsNonBlocking())
                return 0;
            continue;
        }
        const int sendErrno = errno;
        if (sendErrno == EINTR)
            continue;
        int error;
        if (sendErrno == EAGAIN) {
            if (IsNonBlocking()) {
                // Reached only if another thread switched the socket to non-blocking after a first
                // part had gone out.
                if (sent > 0)
                    return 0;
                std::lock_guard lock(m_mutex);
                Reenable(FD_WRITE);
                return WSAEWOULDBLOCK;
            }
            // The time-out is copied under the lock, which must be free again before WaitReady. It
            // applies to each wait, not to the whole call.
            std::unique_lock lock(m_mutex);
            const uint32_t timeout = m_sendTimeoutMs;
            lock.unlock();
            if ((error = WaitReady(POLLOUT, timeout)) == 0)
                continue;
        } else {
            std::lock_guard lock(m_mutex);
            // EPIPE after our own Shutdown, made by another thread during this call, is reported
            // as that shutdown.
            error = sendErrno == EPIPE && m_sendShut ? WSAESHUTDOWN : WsaErrorFromErrno(sendErrno);
        }
        // What was sent counts; the failure shows at the next call.
        return sent > 0 ? 0 : error;
    }
}

// Returns after the first piece of data, even if it is shorter than the buffer. Success with
// received at 0 on a TCP socket with a non-empty buffer means the peer has closed its side.
int NativeSocket::Recv(void* buffer, size_t length, IoFlags flags, size_t& received) {
    received = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_receiveShut)
            return WSAESHUTDOWN;
    }
    int error = 0;
    // A stored error is delivered instead of reading; data that is waiting stays for the next
    // call.
    if (const int pending = TakePendingError()) {
        error = WsaErrorFromErrno(pending);
    } else {
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, length, IoFlagsOf(flags) | MSG_DONTWAIT);
            if (n >= 0) {
                received = static_cast<size_t>(n);
                break;
            }
            const int recvErrno = errno;
            if (recvErrno == EINTR)
                continue;
            if (recvErrno != EAGAIN) {
                error = WsaErrorFromErrno(recvErrno);
                break;
            }
            if (IsNonBlocking()) {
                error = WSAEWOULDBLOCK;
                break;
            }
            std::unique_lock lock(m_mutex);
            const uint32_t timeout = m_receiveTimeoutMs;
            lock.unlock();
            if ((error = WaitReady(POLLIN, timeout)) != 0)
                break;
        }
    }
    std::lock_guard lock(m_mutex);
    // Past the check for a shut receive side, each outcome comes through here, so FD_READ is armed
    // again even after an error.
    Reenable(FD_READ);
    return error;
}

int NativeSocket::Shutdown(ShutdownHow how) {
    std::lock_guard lock(m_mutex);
    // The receive side is shut here only: Linux would report its own shut as
    // a close by the peer, and FD_CLOSE must wait for the peer's FIN.
    if (how != ShutdownHow::Receive) {
        if (::shutdown(m_fd, SHUT_WR) != 0)
            return WsaErrorFromErrno(errno);
        m_sendShut = true;
    }
    if (how != ShutdownHow::Send) {
        // The handshake may have finished without being noted yet; this brings m_phase up to date
        // before it is judged.
        CompleteConnect(Readiness());
        if (m_phase != Phase::Connected)
            return WSAENOTCONN;
        m_receiveShut = true;
    }
    return 0;
}

int NativeSocket::SetNonBlocking(bool nonBlocking) {
    std::lock_guard lock(m_mutex);
    // While events are selected the socket must stay non-blocking. The mode is a flag of this
    // object, and the descriptor does not change.
    if (!nonBlocking && m_selection.mask != 0)
        return WSAEINVAL;
    m_nonBlocking = nonBlocking;
    return 0;
}

int NativeSocket::BytesAvailable(uint32_t& count) {
    int n = 0;
    if (::ioctl(m_fd, FIONREAD, &n) != 0)
        return WsaErrorFromErrno(errno);
    count = static_cast<uint32_t>(n);
    return 0;
}

int NativeSocket::SetOption(SocketOption option, int value) {
    switch (option) {
    // Keeps the value for GetOption and does not touch the descriptor, on which Create has already
    // set SO_REUSEADDR for TCP.
    case SocketOption::ReuseAddr: {
        std::lock_guard lock(m_mutex);
        m_reuseAddr = value != 0;
        return 0;
    }
    case SocketOption::DontRoute:
        return SetIntOption(m_fd, SOL_SOCKET, SO_DONTROUTE, value != 0);
    case SocketOption::SendBuffer:
        return SetIntOption(m_fd, SOL_SOCKET, SO_SNDBUF, value);
    case SocketOption::ReceiveBuffer:
        return SetIntOption(m_fd, SOL_SOCKET, SO_RCVBUF, value);
    // The time-outs are kept here because the kernel's own have no effect on a descriptor that
    // never blocks; Send and Recv pass them to WaitReady.
    case SocketOption::SendTimeout: {
        std::lock_guard lock(m_mutex);
        m_sendTimeoutMs = static_cast<uint32_t>(value);
        return 0;
    }
    case SocketOption::ReceiveTimeout: {
        std::lock_guard lock(m_mutex);
        m_receiveTimeoutMs = static_cast<uint32_t>(value);
        return 0;
    }
    case SocketOption::NoDelay:
        return SetIntOption(m_fd, IPPROTO_TCP, TCP_NODELAY, value != 0);
    // These can only be read.
    case SocketOption::AcceptConn:
    case SocketOption::Error:
    case SocketOption::Type:
    case SocketOption::Protocol:
        break;
    }
    return WSAENOPROTOOPT;
}

int NativeSocket::GetOption(SocketOption option, int& value) {
    switch (option) {
    // What a socket is and whether it listens are known here: every accepted
    // socket is asked them once, without a system call for each.
    case SocketOption::AcceptConn: {
        std::lock_guard lock(m_mutex);
        value = m_phase == Phase::Listening;
        return 0;
    }
    case SocketOption::ReuseAddr: {
        std::lock_guard lock(m_mutex);
        value = m_reuseAddr;
        return 0;
    }
    case SocketOption::DontRoute:
        return GetIntOption(m_fd, SOL_SOCKET, SO_DONTROUTE, value);
    case SocketOption::SendBuffer:
    case SocketOption::ReceiveBuffer: {
        // Linux doubles the size it is given (room for its bookkeeping).
        const int error =
            GetIntOption(m_fd, SOL_SOCKET, option == SocketOption::SendBuffer ? SO_SNDBUF : SO_RCVBUF, value);
        // Undoes the doubling, so that a size of 8192, held by the kernel as 16384, reads back as
        // 8192.
        value /= 2;
        return error;
    }
    case SocketOption::SendTimeout: {
        std::lock_guard lock(m_mutex);
        value = static_cast<int>(m_sendTimeoutMs);
        return 0;
    }
    case SocketOption::ReceiveTimeout: {
        std::lock_guard lock(m_mutex);
        value = static_cast<int>(m_receiveTimeoutMs);
        return 0;
    }
    case SocketOption::Error: {
        // The stored error comes first, then the kernel's. Both are cleared by reading, so asking
        // again gives 0 unless something new has failed.
        int error = TakePendingError();
        if (error == 0) {
            if (const int failure = GetIntOption(m_fd, SOL_SOCKET, SO_ERROR, error))
                return failure;
        }
        value = WsaErrorFromErrno(error);
        return 0;
    }
    case SocketOption::Type:
        value = m_kind == SocketKind::Tcp ? SOCK_STREAM : SOCK_DGRAM;
        return 0;
    case SocketOption::Protocol:
        value = m_kind == SocketKind::Tcp ? IPPROTO_TCP : IPPROTO_UDP;
        return 0;
    case SocketOption::NoDelay:
        return GetIntOption(m_fd, IPPROTO_TCP, TCP_NODELAY, value);
    }
    return WSAENOPROTOOPT;
}

int NativeSocket::SetLinger(const LingerOption& option) {
    const ::linger value{option.on ? 1 : 0, option.seconds};
    return ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0
                                                                                : WsaErrorFromErrno(errno);
}

int NativeSocket::GetLinger(LingerOption& option) {
    ::linger value{};
    socklen_t length = sizeof value;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_LINGER, &value, &length) != 0)
        return WsaErrorFromErrno(errno);
    option = {value.l_onoff != 0, value.l_linger};
    return 0;
}

// An unbound socket succeeds with port 0, which Listen relies on.
int NativeSocket::LocalName(Ipv4Endpoint& local) {
    return NameOf(m_fd, ::getsockname, local);
}

int NativeSocket::PeerName(Ipv4Endpoint& peer) {
    return NameOf(m_fd, ::getpeername, peer);
}

} // namespace platform
