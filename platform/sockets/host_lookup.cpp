#include "sockets/host_lookup.h"

#include "sockets/wsa_error.h"

#include <platform/winsock_base.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

int WsaErrorFromLookup(int code) {
    switch (code) {
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_SYSTEM:
        return WsaErrorFromErrno(errno);
    default:
        return WSANO_RECOVERY;
    }
}

} // namespace

int LookupHostAddresses(const char* name, std::string& canonical, std::vector<uint32_t>& addresses) {
    addresses.clear();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* results = nullptr;
    if (const int code = ::getaddrinfo(name, nullptr, &hints, &results))
        return WsaErrorFromLookup(code);
    canonical = results->ai_canonname ? results->ai_canonname : name;
    for (const addrinfo* result = results; result; result = result->ai_next) {
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    ::freeaddrinfo(results);
    return addresses.empty() ? WSANO_DATA : 0;
}

int LookupAddressName(uint32_t address, std::string& name) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = address;
    char host[NI_MAXHOST];
    if (const int code = ::getnameinfo(reinterpret_cast<const sockaddr*>(&sin), sizeof sin, host, sizeof host,
                                       nullptr, 0, NI_NAMEREQD))
        return WsaErrorFromLookup(code);
    name = host;
    return 0;
}

} // namespace platform
