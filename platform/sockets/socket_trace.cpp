/*
 * Formats socket addresses and network event masks as short readable texts.
 */
#include "sockets/socket_trace.h"

#include <cstdio>
#include <cstring>

namespace platform {

std::string EndpointText(const Ipv4Endpoint& endpoint) {
    // Both in network order: the bytes as they are stored read left to right.
    uint8_t address[4];
    uint8_t port[2];
    std::memcpy(address, &endpoint.address, sizeof address);
    std::memcpy(port, &endpoint.port, sizeof port);
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", address[0], address[1], address[2], address[3],
                  static_cast<unsigned>(port[0] << 8 | port[1]));
    return text;
}

std::string NetworkEventNames(uint32_t events) {
    static constexpr const char* kNames[FD_MAX_EVENTS] = {
        "READ",  "WRITE", "OOB",       "ACCEPT",         "CONNECT",
        "CLOSE", "QOS",   "GROUP_QOS", "ROUTING_CHANGE", "ADDRESS_CHANGE",
    };
    std::string names;
    for (int bit = 0; bit < FD_MAX_EVENTS; ++bit) {
        // Bit n selects kNames[n], so 0x21 gives "READ|CLOSE"; bits from FD_MAX_EVENTS up are
        // ignored.
        if (events & (1u << bit))
            names += (names.empty() ? "" : "|") + std::string(kNames[bit]);
    }
    return names.empty() ? "none" : names;
}

} // namespace platform
