#pragma once

// Between Winsock's sockaddr and the engine's Ipv4Endpoint; for the units that
// implement the Winsock calls (they include platform/sockets.h).

#include "sockets/ipv4_endpoint.h"

#include <platform/sockets.h>

namespace platform {

// 0, or WSAEFAULT (no room for an IPv4 address) or WSAEAFNOSUPPORT.
int EndpointFromSockaddr(const sockaddr* name, int length, Ipv4Endpoint& out);

// Writes the address when *length has room (then *length = 16); 0 or
// WSAEFAULT.
int SockaddrFromEndpoint(const Ipv4Endpoint& endpoint, sockaddr* name, int* length);

// Sets the thread's last error and returns SOCKET_ERROR.
inline int FailWith(int error) {
    WSASetLastError(error);
    return SOCKET_ERROR;
}

} // namespace platform
