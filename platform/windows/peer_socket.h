#pragma once

// The Unix seqpacket sockets between the user's processes: connecting to a
// process's message socket and checking who is on the other end.

#include "windows/unique_fd.h"
#include "windows/wire_message.h"

#include <filesystem>
#include <sys/types.h>

namespace platform {

// Connects without blocking to the socket of process `pid`; an invalid
// descriptor with the last error set when nobody of this user listens there.
UniqueFd ConnectToProcess(const std::filesystem::path& path, pid_t pid);

// Whether the peer of a connected socket runs as this user (and, when `pid`
// is not 0, is that process).
bool PeerIsTrusted(int fd, pid_t pid);

// Sends one packet without blocking; false when it could not be sent whole.
bool SendPacket(int fd, const WireMessage& packet);

// Receives one packet without blocking: 1 a whole packet, 0 none waiting,
// -1 the peer is gone or sent something that is not a packet.
int ReceivePacket(int fd, WireMessage& packet);

} // namespace platform
