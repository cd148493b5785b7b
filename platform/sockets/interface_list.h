#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// One IPv4 address of an interface of the machine (addresses in network
// order; broadcast 0 when the interface has none).
struct InterfaceAddress {
    bool up = false;
    bool broadcast = false;
    bool loopback = false;
    bool pointToPoint = false;
    bool multicast = false;
    uint32_t address = 0;
    uint32_t broadcastAddress = 0;
    uint32_t netmask = 0;
};

// The machine's IPv4 interface addresses (getifaddrs), or, when the
// environment variable VX_INTERFACE_LIST names a file, the list in that file:
// a test seam for machines whose interfaces a test cannot arrange. Each line
// of the file is
//     <flags> <address> <netmask> [<broadcast>]
// with flags a comma-separated list of up, broadcast, loopback, pointtopoint,
// multicast (or "-" for none); blank lines and lines starting with # are
// skipped. Returns 0 or a Winsock error (WSAENETDOWN when the list cannot be
// read).
int ListInterfaces(std::vector<InterfaceAddress>& out);

} // namespace platform
