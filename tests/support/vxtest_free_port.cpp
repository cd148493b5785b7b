#include "tests/support/vxtest_free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

namespace vxtest {

namespace {

// A socket bound to port of 127.0.0.1, -1 when the port is taken.
int BoundSocket(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// The ports a test hands out lie outside the system's ephemeral range: the
// local ends of the many connections that parallel tests open come from that
// range, and one of them would often take a port between our look and the
// server's bind. Another test picking the same port in that moment is the
// only race left.
struct PortRange {
    int first;
    int last;
};

std::vector<PortRange> PortsOutsideEphemeralRange() {
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    std::vector<PortRange> ranges;
    constexpr int kLowest = 10000; // clear of the usual services' ports
    if (low - 1 >= kLowest)
        ranges.push_back({kLowest, low - 1});
    if (high + 1 <= 0xFFFF)
        ranges.push_back({std::max(high + 1, kLowest), 0xFFFF});
    return ranges;
}

// A port of the ranges at random, as the first of count consecutive ones.
std::uint16_t RandomFirstPort(int count) {
    static const std::vector<PortRange> ranges = PortsOutsideEphemeralRange();
    thread_local std::mt19937 random{std::random_device{}()};
    int total = 0;
    for (const PortRange& range : ranges)
        total += std::max(0, range.last - range.first + 2 - count);
    if (total == 0)
        return 0;
    int pick = std::uniform_int_distribution<int>(0, total - 1)(random);
    for (const PortRange& range : ranges) {
        const int size = std::max(0, range.last - range.first + 2 - count);
        if (pick < size)
            return static_cast<std::uint16_t>(range.first + pick);
        pick -= size;
    }
    return 0;
}

} // namespace

std::uint16_t FreeLoopbackPort() {
    return FreeLoopbackPorts(1);
}

std::uint16_t FreeLoopbackPorts(int count) {
    // Each port of a block is tried while the ones before it are held; a
    // taken one starts the search again elsewhere.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint16_t first = RandomFirstPort(count);
        if (first == 0)
            return 0;
        std::vector<int> held;
        while (static_cast<int>(held.size()) < count && (held.empty() || held.back() >= 0))
            held.push_back(BoundSocket(static_cast<std::uint16_t>(first + held.size())));
        const bool found = held.back() >= 0;
        for (int s : held)
            if (s >= 0)
                ::close(s);
        if (found)
            return first;
    }
    return 0;
}

} // namespace vxtest
