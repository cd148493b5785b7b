// WSAStartup and WSACleanup, the thread's error and the protocol list.

#include "sockets/winsock_startup.h"

#include "sockets/protocol_catalogue.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Counts the successful WSAStartup calls not yet undone by WSACleanup. It is atomic because
// threads may start and clean up at the same moment.
std::atomic<int> g_startCount{0};

} // namespace

bool WinsockStarted() {
    return g_startCount > 0;
}

bool RequireStarted() {
    if (WinsockStarted())
        return true;
    WSASetLastError(WSANOTINITIALISED);
    return false;
}

} // namespace platform

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    constexpr WORD kHighVersion = 0x0202;
    const BYTE major = wVersionRequested & 0xFF;
    const BYTE minor = wVersionRequested >> 8;
    // The major version is in the low byte, so 0x0101 (1.1) is the lowest version accepted, while
    // 0.x and 1.0 are refused.
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    if (!lpWSAData)
        return WSAEFAULT;
    *lpWSAData = WSADATA{};
    // A request up to 2.2 is echoed and a higher one is lowered: 0x0002 (2.0) stays 2.0, while
    // 0x0003 (3.0) becomes 0x0202.
    lpWSAData->wVersion = major > 2 || (major == 2 && minor > 2) ? kHighVersion : wVersionRequested;
    lpWSAData->wHighVersion = kHighVersion;
    std::strcpy(lpWSAData->szDescription, "Windows Sockets 2.2 over BSD sockets");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    // Counted after the checks, so a refused start leaves nothing for WSACleanup to undo.
    ++platform::g_startCount;
    return 0;
}

int WSACleanup() {
    int count = platform::g_startCount.load();
    // A failed exchange reloads count, so the test for zero runs again before each new try. A
    // plain decrement could reach -1 when two threads clean up one remaining start.
    do {
        if (count == 0) {
            WSASetLastError(WSANOTINITIALISED);
            return SOCKET_ERROR;
        }
    } while (!platform::g_startCount.compare_exchange_weak(count, count - 1));
    return 0;
}

int WSAGetLastError() {
    // Winsock errors share the thread's last-error slot with the rest of the API, so another call
    // in between may overwrite them.
    return static_cast<int>(GetLastError());
}

void WSASetLastError(int iError) {
    SetLastError(static_cast<DWORD>(iError));
}

int WSAEnumProtocolsA(LPINT lpiProtocols, LPWSAPROTOCOL_INFOA lpProtocolBuffer, LPDWORD lpdwBufferLength) {
    if (!platform::RequireStarted())
        return SOCKET_ERROR;
    if (!lpdwBufferLength) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::vector<const WSAPROTOCOL_INFOA*> chosen;
    for (const auto& entry : platform::ProtocolCatalogue()) {
        // A null list selects the whole catalogue; otherwise the list ends at a zero. A protocol
        // number listed twice still selects an entry once, because the outer loop walks the
        // catalogue.
        bool wanted = !lpiProtocols;
        for (const int* p = lpiProtocols; p && *p != 0 && !wanted; ++p)
            wanted = *p == entry.iProtocol;
        if (wanted)
            chosen.push_back(&entry);
    }
    const DWORD needed = static_cast<DWORD>(chosen.size() * sizeof(WSAPROTOCOL_INFOA));
    // A null or short buffer gets the size in bytes to allocate and no partial copy.
    if (!lpProtocolBuffer || *lpdwBufferLength < needed) {
        *lpdwBufferLength = needed;
        WSASetLastError(WSAENOBUFS);
        return SOCKET_ERROR;
    }
    for (size_t i = 0; i < chosen.size(); ++i)
        lpProtocolBuffer[i] = *chosen[i];
    return static_cast<int>(chosen.size());
}
