// The socket calls of Windows Sockets over the socket engine.

#include "sockets/protocol_catalogue.h"
#include "sockets/socket_poll.h"
#include "sockets/socket_table.h"
#include "sockets/socket_trace.h"
#include "sockets/winsock_address.h"
#include "sockets/winsock_startup.h"

#include <chrono>
#include <vector>

using platform::FailWith;
using platform::FindSocket;
using platform::NativeSocket;
using platform::TraceId;

namespace {

// Order matters, as the fields are filled by position: peek, out-of-band, don't route. Other bits
// are dropped without an error.
platform::IoFlags IoFlagsOf(int flags) {
    return {(flags & MSG_PEEK) != 0, (flags & MSG_OOB) != 0, (flags & MSG_DONTROUTE) != 0};
}

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    // The steady clock does not jump when the system time is changed, so the duration cannot come
    // out negative.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// Accepts one caller of listener; the condition, when given, may refuse it.
SOCKET AcceptCaller(SOCKET s, sockaddr* addr, int* addrlen, LPCONDITIONPROC condition,
                    DWORD_PTR callbackData) {
    const auto listener = FindSocket(s);
    if (!listener)
        return INVALID_SOCKET;
    // Checked before Accept: failing afterwards would take a waiting caller off the queue and then
    // lose it.
    if (addr && (!addrlen || *addrlen < static_cast<int>(sizeof(sockaddr_in)))) {
        WSASetLastError(WSAEFAULT);
        return INVALID_SOCKET;
    }
    std::shared_ptr<NativeSocket> accepted;
    platform::Ipv4Endpoint peer;
    if (const int error = listener->Accept(accepted, peer)) {
        VX_TRACE(VxTraceSocket, "%#x accept: error=%d", TraceId(s), error);
        WSASetLastError(error);
        return INVALID_SOCKET;
    }
    // The condition is asked only after the connection has been accepted, so a refused caller may
    // see its connect succeed before the reset arrives.
    if (condition) {
        sockaddr_in caller{};
        int callerLength = sizeof caller;
        // The result can be ignored: the buffer is a local of exactly the needed size.
        platform::SockaddrFromEndpoint(peer, reinterpret_cast<sockaddr*>(&caller), &callerLength);
        WSABUF callerId{sizeof caller, reinterpret_cast<char*>(&caller)};
        GROUP group = 0;
        // Only the caller's address and the callback data are passed on; caller data, quality of
        // service and callee data are null. Whatever the condition stores in group is dropped.
        const int verdict =
            condition(&callerId, nullptr, nullptr, nullptr, nullptr, nullptr, &group, callbackData);
        if (verdict != CF_ACCEPT) {
            // Refused (or deferred, which is not offered): the caller gets a
            // reset when the accepted descriptor goes.
            accepted->SetLinger({true, 0});
            VX_TRACE(VxTraceSocket, "%#x accept: %s refused by the condition", TraceId(s),
                     platform::EndpointText(peer).c_str());
            // CF_REJECT gives WSAECONNREFUSED, and any other verdict, CF_DEFER included, gives
            // WSAEINVAL. No handle has been inserted yet, so there is none to take back.
            WSASetLastError(verdict == CF_REJECT ? WSAECONNREFUSED : WSAEINVAL);
            return INVALID_SOCKET;
        }
    }
    if (addr)
        platform::SockaddrFromEndpoint(peer, addr, addrlen);
    // A handle first, so that the events the selection records at once show
    // it in the trace; nobody else knows the handle yet.
    const SOCKET handle = platform::InsertSocket(accepted);
    VX_TRACE(VxTraceSocket, "%#x accept: %#x from %s", TraceId(s), TraceId(handle),
             platform::EndpointText(peer).c_str());
    accepted->InheritSelection(*listener);
    return handle;
}

// getsockname and getpeername.
int ReportName(SOCKET s, sockaddr* name, int* namelen, int (NativeSocket::*query)(platform::Ipv4Endpoint&)) {
    // The member pointer picks LocalName or PeerName; everything else is common to both calls.
    const auto socket = FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    platform::Ipv4Endpoint endpoint;
    if (const int error = (*socket.*query)(endpoint))
        return FailWith(error);
    // The caller's buffer is checked only here, after the query, so a failing query is reported in
    // preference to WSAEFAULT.
    if (const int error = platform::SockaddrFromEndpoint(endpoint, name, namelen))
        return FailWith(error);
    return 0;
}

} // namespace

SOCKET WSASocketA(int af, int type, int protocol, LPWSAPROTOCOL_INFOA lpProtocolInfo, GROUP, DWORD dwFlags) {
    if (!platform::RequireStarted())
        return INVALID_SOCKET;
    // Each of the three values is replaced on its own: with FROM_PROTOCOL_INFO as type only, af
    // and protocol keep what the caller passed.
    if (af == FROM_PROTOCOL_INFO || type == FROM_PROTOCOL_INFO || protocol == FROM_PROTOCOL_INFO) {
        if (!lpProtocolInfo) {
            WSASetLastError(WSAEINVAL);
            return INVALID_SOCKET;
        }
        af = af == FROM_PROTOCOL_INFO ? lpProtocolInfo->iAddressFamily : af;
        type = type == FROM_PROTOCOL_INFO ? lpProtocolInfo->iSocketType : type;
        protocol = protocol == FROM_PROTOCOL_INFO ? lpProtocolInfo->iProtocol : protocol;
    }
    // WSA_FLAG_OVERLAPPED is accepted but changes nothing about the socket created here; any other
    // flag is refused.
    if (dwFlags & ~static_cast<DWORD>(WSA_FLAG_OVERLAPPED)) {
        WSASetLastError(WSAEINVAL);
        return INVALID_SOCKET;
    }
    if (af != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    const WSAPROTOCOL_INFOA* entry = platform::FindProtocol(type, protocol);
    if (!entry || type == 0) {
        // A known type with no matching entry means the protocol is wrong, as for SOCK_STREAM with
        // IPPROTO_UDP. Any other type, 0 included, is itself at fault.
        WSASetLastError(type == SOCK_STREAM || type == SOCK_DGRAM ? WSAEPROTONOSUPPORT : WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    std::shared_ptr<NativeSocket> created;
    // Taken from the catalogue entry rather than from the protocol argument, so the entry found
    // decides the kind.
    const auto kind = entry->iProtocol == IPPROTO_TCP ? platform::SocketKind::Tcp : platform::SocketKind::Udp;
    if (const int error = NativeSocket::Create(kind, created)) {
        WSASetLastError(error);
        return INVALID_SOCKET;
    }
    // Inserted only once creation has succeeded, so a failure leaves no handle behind.
    const SOCKET handle = platform::InsertSocket(std::move(created));
    VX_TRACE(VxTraceSocket, "%#x created %s", TraceId(handle),
             kind == platform::SocketKind::Tcp ? "tcp" : "udp");
    return handle;
}

SOCKET socket(int af, int type, int protocol) {
    // With no flags and no protocol info, passing FROM_PROTOCOL_INFO here ends in WSAEINVAL.
    return WSASocketA(af, type, protocol, nullptr, 0, 0);
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    const auto socket = FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    platform::Ipv4Endpoint local;
    // The address is checked in full before the socket is touched, so a bad one leaves its state
    // alone.
    if (const int error = platform::EndpointFromSockaddr(name, namelen, local))
        return FailWith(error);
    if (const int error = socket->Bind(local))
        return FailWith(error);
    return 0;
}

int listen(SOCKET s, int backlog) {
    const auto socket = FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    if (const int error = socket->Listen(backlog))
        return FailWith(error);
    return 0;
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
    // Without a condition, no caller is refused after being accepted.
    return AcceptCaller(s, addr, addrlen, nullptr, 0);
}

SOCKET WSAAccept(SOCKET s, sockaddr* addr, LPINT addrlen, LPCONDITIONPROC lpfnCondition,
                 DWORD_PTR dwCallbackData) {
    return AcceptCaller(s, addr, addrlen, lpfnCondition, dwCallbackData);
}

// Caller data and both quality-of-service arguments are unnamed and ignored.
int WSAConnect(SOCKET s, const sockaddr* name, int namelen, LPWSABUF, LPWSABUF lpCalleeData, LPQOS, LPQOS) {
    const auto socket = FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    platform::Ipv4Endpoint remote;
    if (const int error = platform::EndpointFromSockaddr(name, namelen, remote))
        return FailWith(error);
    // Says that no data came back from the other side; set before connecting, so it holds after a
    // failure too.
    if (lpCalleeData)
        lpCalleeData->len = 0;
    // The time covers the Connect call alone. On a non-blocking socket that is the time to start
    // connecting, not to finish.
    const auto started = std::chrono::steady_clock::now();
    const int error = socket->Connect(remote);
    VX_TRACE(VxTraceSocket, "%#x connect %s: error=%d after %lld ms", TraceId(s),
             platform::EndpointText(remote).c_str(), error, MillisecondsSince(started));
    return error ? FailWith(error) : 0;
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
    return WSAConnect(s, name, namelen, nullptr, nullptr, nullptr, nullptr);
}

int send(SOCKET s, const char* buf, int len, int flags) {
    const auto socket = FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    // A null buffer is fine for zero bytes. Negative lengths must stop here, as the cast to size_t
    // below would turn -1 into a huge count.
    if (len < 0 || (!buf && len > 0))
        return FailWith(WSAEFAULT);
    size_t sent = 0;
    const int error = socket->Send(buf, static_cast<size_t>(len), IoFlagsOf(flags), sent);
    VX_TRACE(VxTraceSocket, "%#x send %d: sent=%zu error=%d", TraceId(s), len, sent, error);
    // When there is an error, bytes already sent are visible only in the trace; the caller gets
    // SOCKET_ERROR.
    return error ? FailWith(error) : static_cast<int>(sent);
}

int recv(SOCKET s, char* buf, int len, int flags) {
    const auto socket = FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    if (len < 0 || (!buf && len > 0))
        return FailWith(WSAEFAULT);
    size_t received = 0;
    const int error = socket->Recv(buf, static_cast<size_t>(len), IoFlagsOf(flags), received);
    VX_TRACE(VxTraceSocket, "%#x recv %d%s: received=%zu error=%d", TraceId(s), len,
             flags & MSG_PEEK ? " peek" : "", received, error);
    // Zero bytes without an error are returned as 0, which on a TCP socket with a nonempty buffer
    // means that the peer has finished sending.
    return error ? FailWith(error) : static_cast<int>(received);
}

int shutdown(SOCKET s, int how) {
    const auto socket = FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    platform::ShutdownHow what;
    switch (how) {
    case SD_RECEIVE:
        what = platform::ShutdownHow::Receive;
        break;
    case SD_SEND:
        what = platform::ShutdownHow::Send;
        break;
    case SD_BOTH:
        what = platform::ShutdownHow::Both;
        break;
    default:
        // Leaving here for any other value also keeps the kHowNames index below within 0 to 2.
        return FailWith(WSAEINVAL);
    }
    const int error = socket->Shutdown(what);
    static constexpr const char* kHowNames[] = {"receive", "send", "both"}; // SD_RECEIVE, SD_SEND, SD_BOTH
    VX_TRACE(VxTraceSocket, "%#x shutdown %s: error=%d", TraceId(s), kHowNames[how], error);
    return error ? FailWith(error) : 0;
}

int closesocket(SOCKET s) {
    // Taken out of the table first, so later calls no longer find the handle. Close is then called
    // explicitly because another thread may still hold a reference from its own look-up, and
    // closing should not wait for that to go.
    const auto socket = platform::RemoveSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    VX_TRACE(VxTraceSocket, "%#x close", TraceId(s));
    socket->Close();
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
    return ReportName(s, name, namelen, &NativeSocket::LocalName);
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) {
    return ReportName(s, name, namelen, &NativeSocket::PeerName);
}

int WSAPoll(LPWSAPOLLFD fdArray, ULONG fds, INT timeout) {
    if (!fdArray && fds > 0)
        return FailWith(WSAEFAULT);
    // The sockets stay referenced for the wait, so their descriptors stay open.
    std::vector<std::shared_ptr<NativeSocket>> sockets;
    // Holds raw pointers to the sockets, which is why the vector of references must outlive the
    // wait.
    std::vector<platform::SocketPoll> polls;
    int invalid = 0;
    for (ULONG i = 0; i < fds; ++i) {
        auto socket = FindSocket(fdArray[i].fd);
        // revents is written for every entry now, so the early returns below leave no stale values
        // behind.
        fdArray[i].revents = socket ? 0 : POLLNVAL;
        if (!socket) {
            ++invalid;
            continue;
        }
        polls.push_back(
            {socket.get(), (fdArray[i].events & POLLIN) != 0, (fdArray[i].events & POLLOUT) != 0});
        sockets.push_back(std::move(socket));
    }
    // With a bad handle nothing is polled: three entries of which one is invalid return 1 at once.
    // This also means that past this point no entry was skipped, so polls[i] belongs to
    // fdArray[i].
    if (invalid > 0)
        return invalid;
    // A negative timeout leaves the limit empty, for a wait without a time limit; 0 gives a limit
    // of zero milliseconds.
    std::optional<std::chrono::milliseconds> limit;
    if (timeout >= 0)
        limit = std::chrono::milliseconds(timeout);
    // Running out of time is no failure: the result is 0, and each revents is still the 0 set in
    // the first loop.
    if (const int error = platform::PollSockets(polls, limit))
        return error == WSAETIMEDOUT ? 0 : FailWith(error);
    int ready = 0;
    for (ULONG i = 0; i < fds; ++i) {
        const auto& poll = polls[i];
        SHORT revents = (poll.readable ? POLLRDNORM : 0) | (poll.writable ? POLLWRNORM : 0) |
                        (poll.error ? POLLERR : 0) | (poll.hangUp ? POLLHUP : 0);
        // Errors and hang-ups are reported even when not asked for, the rest only on request. An
        // entry asking for POLLIN on a readable socket whose peer hung up gets POLLRDNORM and
        // POLLHUP.
        fdArray[i].revents = static_cast<SHORT>(revents & (fdArray[i].events | POLLERR | POLLHUP));
        // Counts entries, not flags, so an entry with two flags set adds 1.
        ready += fdArray[i].revents != 0;
    }
    return ready;
}
