/*
 * Fills a list with the machine's IPv4 interface addresses, either from getifaddrs or from a text
 * file when VX_INTERFACE_LIST is set. Both sources produce the same InterfaceAddress entries, with
 * addresses in network order. The result code decides whether the list is usable: a file that
 * fails halfway leaves the entries read before the bad line.
 */
#include "sockets/interface_list.h"

#include "sockets/wsa_error.h"

#include <platform/winsock_base.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

// A missing address or one of another family gives 0.
uint32_t Ipv4Of(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET)
        return 0;
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

int ListSystemInterfaces(std::vector<InterfaceAddress>& out) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return WsaErrorFromErrno(errno);
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs has an entry per address, so an interface can appear several times, also with
        // other families or with no address at all.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        InterfaceAddress item;
        item.up = entry->ifa_flags & IFF_UP;
        item.broadcast = entry->ifa_flags & IFF_BROADCAST;
        item.loopback = entry->ifa_flags & IFF_LOOPBACK;
        item.pointToPoint = entry->ifa_flags & IFF_POINTOPOINT;
        item.multicast = entry->ifa_flags & IFF_MULTICAST;
        item.address = Ipv4Of(entry->ifa_addr);
        item.netmask = Ipv4Of(entry->ifa_netmask);
        // The broadcast address shares its storage with the peer address of a point-to-point link,
        // so it is read only when the flag says which one it is.
        if (item.broadcast)
            item.broadcastAddress = Ipv4Of(entry->ifa_broadaddr);
        out.push_back(item);
    }
    ::freeifaddrs(list);
    return 0;
}

// Leaves address unchanged when the text is not a dotted IPv4 address.
bool ParseAddress(const std::string& text, uint32_t& address) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    address = parsed.s_addr;
    return true;
}

// Sets one member per word, so "up,loopback" sets two and leaves the rest false. An unknown word
// fails the whole line.
bool ParseFlags(const std::string& text, InterfaceAddress& item) {
    if (text == "-")
        return true;
    std::istringstream words(text);
    std::string word;
    while (std::getline(words, word, ',')) {
        if (word == "up")
            item.up = true;
        else if (word == "broadcast")
            item.broadcast = true;
        else if (word == "loopback")
            item.loopback = true;
        else if (word == "pointtopoint")
            item.pointToPoint = true;
        else if (word == "multicast")
            item.multicast = true;
        else
            return false;
    }
    return true;
}

int ListInterfacesOfFile(const char* path, std::vector<InterfaceAddress>& out) {
    std::ifstream file(path);
    if (!file)
        return WSAENETDOWN;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string flags, address, netmask, broadcast;
        // Reading the first field fails on a blank line, which is how such lines are skipped.
        if (!(fields >> flags) || flags.starts_with('#'))
            continue;
        InterfaceAddress item;
        if (!(fields >> address >> netmask) || !ParseFlags(flags, item) ||
            !ParseAddress(address, item.address) || !ParseAddress(netmask, item.netmask))
            return WSAENETDOWN;
        // The fourth field may be absent, and broadcastAddress then stays 0; if present it must
        // parse.
        if (fields >> broadcast && !ParseAddress(broadcast, item.broadcastAddress))
            return WSAENETDOWN;
        out.push_back(item);
    }
    return 0;
}

} // namespace

int ListInterfaces(std::vector<InterfaceAddress>& out) {
    out.clear();
    // An empty variable counts as not set.
    if (const char* seam = std::getenv("VX_INTERFACE_LIST"); seam && *seam)
        return ListInterfacesOfFile(seam, out);
    return ListSystemInterfaces(out);
}

} // namespace platform
