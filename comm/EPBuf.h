#pragma once

// The packet of the channel protocol: a 28-byte header of seven
// little-endian 32-bit words followed by the body, without padding.

#include <platform/types.h>

#include <bit>

static_assert(std::endian::native == std::endian::little, "the packet header is little-endian");

enum enEPType : DWORD {
    EP_OPEN = 0,       // first packet of a channel, with its first bytes
    EP_COMPOSITE = 2,  // never sent; received like any other type
    EP_DATA = 3,       // channel data, both ways
    EP_CLOSE = 4,      // last packet of a channel, possibly with its last data
    EP_AUTH_REQ = 6,   // login request, channel 0
    EP_AUTH_REPLY = 7, // login reply, channel 0
    EP_SERVER_MSG = 9, // server message, channel 0
};

struct EPBuf {
    DWORD _index;    // channel index, 0 for the link itself
    DWORD _hdrsize;  // 28
    DWORD _reserved; // 0
    DWORD _size;     // total packet size including the header
    DWORD _count;    // 0; the total size again in the login request
    DWORD _type;     // enEPType
    DWORD _pos;      // 0 on the wire; the body bytes written or read while a packet is in memory

    DWORD GetBodySize() const { return _size - sizeof(EPBuf); }
};
static_assert(sizeof(EPBuf) == 28);

inline constexpr DWORD EP_HEADER_SIZE = sizeof(EPBuf);
// A channel's packet buffer: the 65536 bytes the connection asks for, less a
// header, so a packet carries at most 65480 body bytes.
inline constexpr DWORD EP_PACKET_CAPACITY = 65536 - EP_HEADER_SIZE;
inline constexpr DWORD EP_MAX_BODY = EP_PACKET_CAPACITY - EP_HEADER_SIZE;
// The largest packet taken from the server. Its own packets are no larger than
// the client's; anything beyond this is a broken or hostile peer.
inline constexpr DWORD EP_MAX_RECEIVED_SIZE = 65536;
