#pragma once

#include <platform/sockets.h>

#include <span>

namespace platform {

// The installed protocols, as WSAEnumProtocolsA lists them: TCP/IP, then
// UDP/IP.
std::span<const WSAPROTOCOL_INFOA> ProtocolCatalogue();

// The entry of a socket type and protocol, or null.
const WSAPROTOCOL_INFOA* FindProtocol(int socketType, int protocol);

} // namespace platform
