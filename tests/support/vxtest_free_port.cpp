#include "tests/support/vxtest_free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace vxtest {

namespace {

// A socket bound to port of 127.0.0.1 (0: one the system picks), -1 when the
// port is taken.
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

std::uint16_t PortOf(int s) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    return ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? ntohs(address.sin_port)
                                                                                 : 0;
}

} // namespace

std::uint16_t FreeLoopbackPort() {
    const int s = BoundSocket(0);
    if (s < 0)
        return 0;
    const std::uint16_t port = PortOf(s);
    ::close(s);
    return port;
}

std::uint16_t FreeLoopbackPorts(int count) {
    // The system picks the first; the ones after it are tried while it is
    // held, and a taken one starts the search again elsewhere.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::vector<int> held = {BoundSocket(0)};
        const std::uint16_t first = held[0] < 0 ? 0 : PortOf(held[0]);
        while (first != 0 && static_cast<int>(held.size()) < count && first + held.size() <= 0xFFFF &&
               held.back() >= 0)
            held.push_back(BoundSocket(static_cast<std::uint16_t>(first + held.size())));
        const bool found = first != 0 && static_cast<int>(held.size()) == count && held.back() >= 0;
        for (int s : held)
            if (s >= 0)
                ::close(s);
        if (found)
            return first;
    }
    return 0;
}

} // namespace vxtest
