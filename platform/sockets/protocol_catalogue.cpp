/*
 * Keeps a fixed table of two Winsock protocol descriptions, built on first use, and looks entries
 * up by socket type and protocol.
 */
#include "sockets/protocol_catalogue.h"

#include <array>
#include <cstring>

namespace platform {
namespace {

// {6E6F7278-5350-4B54-8000-000000000001}: the provider of both entries.
constexpr GUID kProviderId = {0x6E6F7278, 0x5350, 0x4B54, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

WSAPROTOCOL_INFOA MakeEntry(DWORD catalogueId, int socketType, int protocol, DWORD messageSize,
                            const char* name) {
    WSAPROTOCOL_INFOA info{};
    info.ProviderId = kProviderId;
    info.dwCatalogEntryId = catalogueId;
    info.ProtocolChain.ChainLen = BASE_PROTOCOL;
    info.iVersion = 2;
    info.iAddressFamily = AF_INET;
    info.iMaxSockAddr = sizeof(sockaddr_in);
    info.iMinSockAddr = sizeof(sockaddr_in);
    info.iSocketType = socketType;
    info.iProtocol = protocol;
    info.dwMessageSize = messageSize;
    // info starts zeroed and szProtocol holds one char more than WSAPROTOCOL_LEN, so the name
    // stays terminated whatever its length.
    std::strncpy(info.szProtocol, name, WSAPROTOCOL_LEN);
    return info;
}

} // namespace

std::span<const WSAPROTOCOL_INFOA> ProtocolCatalogue() {
    // Static, so the spans and entry pointers handed out stay valid after the call.
    static const std::array<WSAPROTOCOL_INFOA, 2> catalogue = {
        MakeEntry(1001, SOCK_STREAM, IPPROTO_TCP, 0, "TCP/IP"),
        MakeEntry(1002, SOCK_DGRAM, IPPROTO_UDP, 65467, "UDP/IP"),
    };
    return catalogue;
}

// Zero matches anything and the first match wins: 0 with 0 gives the TCP entry, SOCK_STREAM with
// IPPROTO_UDP gives null.
const WSAPROTOCOL_INFOA* FindProtocol(int socketType, int protocol) {
    for (const auto& entry : ProtocolCatalogue()) {
        if ((socketType == 0 || entry.iSocketType == socketType) &&
            (protocol == 0 || entry.iProtocol == protocol))
            return &entry;
    }
    return nullptr;
}

} // namespace platform
