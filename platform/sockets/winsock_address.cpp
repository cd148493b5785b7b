/*
 * Converts between sockaddr and Ipv4Endpoint, checking pointers and lengths first and leaving port
 * and address in network byte order both ways.
 */
#include "sockets/winsock_address.h"

#include <cstring>

namespace platform {

int EndpointFromSockaddr(const sockaddr* name, int length, Ipv4Endpoint& out) {
    if (!name || length < static_cast<int>(sizeof(sockaddr_in)))
        return WSAEFAULT;
    sockaddr_in sin;
    // Copied rather than cast, as the caller's buffer need not be aligned for sockaddr_in.
    std::memcpy(&sin, name, sizeof sin);
    if (sin.sin_family != AF_INET)
        return WSAEAFNOSUPPORT;
    out = {sin.sin_addr.s_addr, sin.sin_port};
    return 0;
}

int SockaddrFromEndpoint(const Ipv4Endpoint& endpoint, sockaddr* name, int* length) {
    if (!name || !length || *length < static_cast<int>(sizeof(sockaddr_in)))
        return WSAEFAULT;
    // Zeroed so that the padding in sin_zero reaches the caller as zeros.
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = endpoint.port;
    sin.sin_addr.s_addr = endpoint.address;
    std::memcpy(name, &sin, sizeof sin);
    *length = sizeof sin;
    return 0;
}

} // namespace platform
