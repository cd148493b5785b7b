#pragma once

#include <cstdint>

namespace platform {

// An IPv4 address and port, both in network byte order: how addresses pass
// between the Winsock calls and the socket engine, which see different
// declarations of sockaddr.
struct Ipv4Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

} // namespace platform
