// Host look-ups and the dotted-address helpers of Windows Sockets.

#include "sockets/host_lookup.h"
#include "sockets/winsock_startup.h"

#include <platform/sockets.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The answer of the calling thread's last look-up, as hostent points into it.
struct HostAnswer {
    hostent entry{};
    std::string name;
    std::vector<std::array<char, 4>> addresses;
    std::vector<char*> addressList;
    // No aliases are reported: the list holds nothing but its terminator.
    char* aliases[1] = {nullptr};

    // Replaces the previous answer in place, so a hostent handed out earlier on this thread
    // changes with it. Two addresses give an addressList of two pointers and a closing null.
    hostent* Fill(std::string hostName, const std::vector<uint32_t>& ipv4) {
        name = std::move(hostName);
        // Sized in full before any pointer is taken; growing the vector inside the loop could move
        // the arrays and leave addressList dangling.
        addresses.resize(ipv4.size());
        addressList.clear();
        for (size_t i = 0; i < ipv4.size(); ++i) {
            std::memcpy(addresses[i].data(), &ipv4[i], 4);
            addressList.push_back(addresses[i].data());
        }
        addressList.push_back(nullptr);
        entry = {name.data(), aliases, AF_INET, 4, addressList.data()};
        return &entry;
    }
};

// One answer per thread: look-ups on other threads do not disturb it, and the returned pointer
// holds until this thread's next successful look-up or its end.
thread_local HostAnswer t_answer;

// One part of a dotted address: decimal, octal (leading 0) or hexadecimal
// (leading 0x), as the C conventions have it.
bool ParsePart(const char*& p, uint64_t& value) {
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        // The leading 0 is not skipped but read as a digit, so that "0" alone is a valid part.
        base = 8;
    }
    const char* start = p;
    value = 0;
    for (;; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        if (digit >= base)
            return false;
        // Checked after each digit: value is at most 0xFFFFFFFF before the step, so even times 16
        // plus 15 fits easily in 64 bits.
        value = value * base + digit;
        if (value > 0xFFFFFFFFu)
            return false;
    }
    // A part without digits fails, such as the middle of "1..2" or a bare "0x".
    return p != start || base == 8;
}

} // namespace

hostent* gethostbyname(const char* name) {
    if (!platform::RequireStarted())
        return nullptr;
    if (!name) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    std::string canonical;
    std::vector<uint32_t> addresses;
    // Results go to locals first, so a failed look-up leaves the thread's previous answer intact.
    if (const int error = platform::LookupHostAddresses(name, canonical, addresses)) {
        WSASetLastError(error);
        return nullptr;
    }
    return t_answer.Fill(std::move(canonical), addresses);
}

hostent* gethostbyaddr(const char* addr, int len, int type) {
    if (!platform::RequireStarted())
        return nullptr;
    // Too short a buffer is WSAEFAULT; a length above 4 passes here and becomes WSAEAFNOSUPPORT
    // below.
    if (!addr || len < 4) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    if (type != AF_INET || len != 4) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return nullptr;
    }
    uint32_t address;
    std::memcpy(&address, addr, 4);
    std::string name;
    if (const int error = platform::LookupAddressName(address, name)) {
        WSASetLastError(error);
        return nullptr;
    }
    // The only address in the answer is the one that was asked about.
    return t_answer.Fill(std::move(name), {address});
}

ULONG inet_addr(const char* cp) {
    if (!cp || !*cp)
        return INADDR_NONE;
    std::array<uint64_t, 4> parts{};
    size_t count = 0;
    for (const char* p = cp;;) {
        // The count is tested first, so a fifth part is refused before it could be written past
        // the array.
        if (count == parts.size() || !ParsePart(p, parts[count]))
            return INADDR_NONE;
        ++count;
        if (*p == '\0')
            break;
        // Steps over the dot and refuses anything else, such as a trailing space. After a final
        // dot the next ParsePart finds no digits and fails.
        if (*p++ != '.')
            return INADDR_NONE;
    }
    // The last part fills the remaining bytes: a.b.c.d, a.b.c (16 bits),
    // a.b (24 bits), a (32 bits).
    const uint64_t lastLimit = 0xFFFFFFFFull >> (8 * (count - 1));
    // "10.1.258" has three parts: 10 goes to bits 24 to 31, 1 to bits 16 to 23, and 258 must fit
    // in 0xFFFF, giving 0x0A010102.
    uint64_t value = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 0xFF)
            return INADDR_NONE;
        value |= parts[i] << (24 - 8 * i);
    }
    if (parts[count - 1] > lastLimit)
        return INADDR_NONE;
    value |= parts[count - 1];
    return htonl(static_cast<ULONG>(value));
}

char* inet_ntoa(in_addr in) {
    thread_local char text[16];
    // The address is in network order, so its bytes in memory are already in the order they are
    // printed.
    const auto* b = reinterpret_cast<const unsigned char*>(&in.s_addr);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}
