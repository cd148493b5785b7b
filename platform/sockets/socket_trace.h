#pragma once

// Texts for the trace lines of the socket area (platform/trace.h): a socket
// shows as its handle, an address as a.b.c.d:port, network events by name.
// Neutral: both kinds of translation unit include it.

#include "sockets/ipv4_endpoint.h"

#include <platform/trace.h>
#include <platform/winsock_base.h>

#include <string>

namespace platform {

inline unsigned TraceId(SOCKET handle) {
    return static_cast<unsigned>(handle);
}

// "127.0.0.1:4567"
std::string EndpointText(const Ipv4Endpoint& endpoint);
// "READ|CLOSE"; "none" for 0.
std::string NetworkEventNames(uint32_t events);

} // namespace platform
