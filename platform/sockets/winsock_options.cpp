// Socket options and control codes of Windows Sockets over the socket engine.

#include "sockets/interface_list.h"
#include "sockets/protocol_catalogue.h"
#include "sockets/socket_table.h"
#include "sockets/winsock_address.h"

#include <cstring>
#include <optional>

using platform::FailWith;
using platform::FindSocket;
using platform::SocketOption;

namespace {

// Maps only options whose value is an int. SO_LINGER and SO_PROTOCOL_INFOA carry structures, so
// the callers must handle them before coming here; an empty result becomes WSAENOPROTOOPT in both.
std::optional<SocketOption> OptionOf(int level, int optname) {
    // The level is decided first because option numbers have a meaning only within their level.
    if (level == IPPROTO_TCP)
        return optname == TCP_NODELAY ? std::optional(SocketOption::NoDelay) : std::nullopt;
    if (level != SOL_SOCKET)
        return std::nullopt;
    switch (optname) {
    case SO_ACCEPTCONN:
        return SocketOption::AcceptConn;
    case SO_REUSEADDR:
        return SocketOption::ReuseAddr;
    case SO_DONTROUTE:
        return SocketOption::DontRoute;
    case SO_SNDBUF:
        return SocketOption::SendBuffer;
    case SO_RCVBUF:
        return SocketOption::ReceiveBuffer;
    case SO_SNDTIMEO:
        return SocketOption::SendTimeout;
    case SO_RCVTIMEO:
        return SocketOption::ReceiveTimeout;
    case SO_ERROR:
        return SocketOption::Error;
    case SO_TYPE:
        return SocketOption::Type;
    default:
        return std::nullopt;
    }
}

// Boolean options may be given as a BOOL or as a single byte.
int ReadIntValue(const char* optval, int optlen, int& value) {
    if (!optval)
        return WSAEFAULT;
    // Four bytes or more are read as an int and the rest is ignored. One to three bytes count as a
    // single unsigned byte, so 0xFF reads as 255 and not -1. Zero or a negative length is
    // WSAEFAULT.
    if (optlen >= static_cast<int>(sizeof(int))) {
        std::memcpy(&value, optval, sizeof value);
        return 0;
    }
    if (optlen >= 1) {
        value = static_cast<unsigned char>(*optval);
        return 0;
    }
    return WSAEFAULT;
}

// Expects optval and optlen to be non-null, which getsockopt has checked. *optlen changes only on
// success.
int GetProtocolInfo(const std::shared_ptr<platform::NativeSocket>& socket, char* optval, int* optlen) {
    if (*optlen < static_cast<int>(sizeof(WSAPROTOCOL_INFOA)))
        return WSAEFAULT;
    int type = 0, protocol = 0;
    // The catalogue entry is found from what the socket itself reports, type and protocol
    // together, so nothing about the entry has to be stored with the socket.
    if (const int error = socket->GetOption(SocketOption::Type, type))
        return error;
    if (const int error = socket->GetOption(SocketOption::Protocol, protocol))
        return error;
    const WSAPROTOCOL_INFOA* entry = platform::FindProtocol(type, protocol);
    if (!entry)
        return WSAENOPROTOOPT;
    std::memcpy(optval, entry, sizeof *entry);
    *optlen = sizeof *entry;
    return 0;
}

// Everything but family and address stays zero, including the port. The address is stored as
// given, without swapping bytes.
sockaddr_gen AddressOf(uint32_t address) {
    sockaddr_gen gen{};
    gen.AddressIn.sin_family = AF_INET;
    gen.AddressIn.sin_addr.s_addr = address;
    return gen;
}

// SIO_GET_INTERFACE_LIST: one INTERFACE_INFO per IPv4 address.
int GetInterfaceList(LPVOID out, DWORD outSize, LPDWORD bytesReturned) {
    std::vector<platform::InterfaceAddress> interfaces;
    if (const int error = platform::ListInterfaces(interfaces))
        return error;
    // The list is written whole or not at all: with three addresses, a buffer for two fails with
    // WSAEFAULT before any entry is copied. A null buffer fails even when the list is empty.
    const size_t needed = interfaces.size() * sizeof(INTERFACE_INFO);
    if (!out || outSize < needed)
        return WSAEFAULT;
    auto* entries = static_cast<INTERFACE_INFO*>(out);
    for (const auto& item : interfaces) {
        // Built in a zeroed local and copied out, since the caller's buffer need not be aligned
        // for INTERFACE_INFO.
        INTERFACE_INFO info{};
        info.iiFlags = (item.up ? IFF_UP : 0) | (item.broadcast ? IFF_BROADCAST : 0) |
                       (item.loopback ? IFF_LOOPBACK : 0) | (item.pointToPoint ? IFF_POINTTOPOINT : 0) |
                       (item.multicast ? IFF_MULTICAST : 0);
        info.iiAddress = AddressOf(item.address);
        info.iiBroadcastAddress = AddressOf(item.broadcastAddress);
        info.iiNetmask = AddressOf(item.netmask);
        std::memcpy(entries++, &info, sizeof info);
    }
    *bytesReturned = static_cast<DWORD>(needed);
    return 0;
}

} // namespace

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    const auto socket = FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    // Taken before OptionOf, which does not know SO_LINGER and would have it refused.
    if (level == SOL_SOCKET && optname == SO_LINGER) {
        if (!optval || optlen < static_cast<int>(sizeof(linger)))
            return FailWith(WSAEFAULT);
        linger value;
        std::memcpy(&value, optval, sizeof value);
        // Any nonzero l_onoff counts as on.
        if (const int error = socket->SetLinger({value.l_onoff != 0, value.l_linger}))
            return FailWith(error);
        return 0;
    }
    const auto option = OptionOf(level, optname);
    if (!option)
        return FailWith(WSAENOPROTOOPT);
    int value = 0;
    if (const int error = ReadIntValue(optval, optlen, value))
        return FailWith(error);
    // OptionOf makes no difference between options that can be read and those that can be set, so
    // SO_TYPE or SO_ERROR gets this far and the answer is up to SetOption.
    if (const int error = socket->SetOption(*option, value))
        return FailWith(error);
    return 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    const auto socket = FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    // Both pointers are checked once here; the branches below use them without further tests.
    if (!optval || !optlen)
        return FailWith(WSAEFAULT);
    if (level == SOL_SOCKET && optname == SO_PROTOCOL_INFOA) {
        if (const int error = GetProtocolInfo(socket, optval, optlen))
            return FailWith(error);
        return 0;
    }
    if (level == SOL_SOCKET && optname == SO_LINGER) {
        if (*optlen < static_cast<int>(sizeof(linger)))
            return FailWith(WSAEFAULT);
        platform::LingerOption option;
        if (const int error = socket->GetLinger(option))
            return FailWith(error);
        // Narrowed to the USHORT fields of linger; on becomes 1 or 0, whatever nonzero value was
        // once set.
        const linger value{static_cast<USHORT>(option.on), static_cast<USHORT>(option.seconds)};
        std::memcpy(optval, &value, sizeof value);
        *optlen = sizeof value;
        return 0;
    }
    const auto option = OptionOf(level, optname);
    if (!option)
        return FailWith(WSAENOPROTOOPT);
    // Unlike setsockopt, which takes a single byte, reading needs room for a whole int, even for
    // Boolean options. A larger buffer is accepted and *optlen is brought down to the size
    // written.
    if (*optlen < static_cast<int>(sizeof(int)))
        return FailWith(WSAEFAULT);
    int value = 0;
    if (const int error = socket->GetOption(*option, value))
        return FailWith(error);
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

int ioctlsocket(SOCKET s, LONG cmd, ULONG* argp) {
    const auto socket = FindSocket(s);
    if (!socket)
        return SOCKET_ERROR;
    if (!argp)
        return FailWith(WSAEFAULT);
    // The argument is input for FIONBIO and output for FIONREAD. Any nonzero value turns
    // non-blocking mode on.
    if (cmd == FIONBIO) {
        if (const int error = socket->SetNonBlocking(*argp != 0))
            return FailWith(error);
        return 0;
    }
    if (cmd == FIONREAD) {
        // Counted into a local, so *argp keeps its value when the query fails.
        uint32_t count = 0;
        if (const int error = socket->BytesAvailable(count))
            return FailWith(error);
        *argp = count;
        return 0;
    }
    return FailWith(WSAEINVAL);
}

int WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID lpvInBuffer, DWORD cbInBuffer, LPVOID lpvOutBuffer,
             DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, LPWSAOVERLAPPED lpOverlapped,
             LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine) {
    // Only checks the handle; the FIONBIO and FIONREAD branches look the socket up again through
    // ioctlsocket.
    if (!FindSocket(s))
        return SOCKET_ERROR;
    // Requests complete before the call returns, so overlapped use is refused, and the byte count
    // must have somewhere to go.
    if (lpOverlapped || lpCompletionRoutine || !lpcbBytesReturned)
        return FailWith(WSAEINVAL);
    *lpcbBytesReturned = 0;
    // ioctlsocket takes its command as a LONG, so the two codes passed on to it are compared in
    // that form.
    const auto control = static_cast<LONG>(dwIoControlCode);
    if (dwIoControlCode == SIO_GET_INTERFACE_LIST) {
        if (const int error = GetInterfaceList(lpvOutBuffer, cbOutBuffer, lpcbBytesReturned))
            return FailWith(error);
        return 0;
    }
    if (control == FIONBIO) {
        if (!lpvInBuffer || cbInBuffer < sizeof(ULONG))
            return FailWith(WSAEFAULT);
        // The flag comes from the input buffer and nothing is written out, so the returned byte
        // count stays 0.
        return ioctlsocket(s, control, static_cast<ULONG*>(lpvInBuffer));
    }
    if (control == FIONREAD) {
        if (!lpvOutBuffer || cbOutBuffer < sizeof(ULONG))
            return FailWith(WSAEFAULT);
        // ioctlsocket has already set the last error, so it is passed on as it is. The byte count
        // is set only after success.
        if (ioctlsocket(s, control, static_cast<ULONG*>(lpvOutBuffer)) != 0)
            return SOCKET_ERROR;
        *lpcbBytesReturned = sizeof(ULONG);
        return 0;
    }
    return FailWith(WSAEINVAL);
}
