#pragma once

// The channel framing of the server's byte stream, apart from the socket:
// bytes go in as they arrive, whole packets come out. The bytes are received
// straight into the reader (Room, Wanted, Received), first the 28-byte
// header, then, once StartPacket has accepted the header, the rest of the
// packet into a buffer of exactly its size.
//
// The server is outside the system and its data is not trusted: a header
// whose total size is below the header or beyond the largest packet taken
// from the server breaks the framing, and nothing after it can be read.
// Everything else in the header (channel, type, the words the client
// ignores) is for the caller to judge.

#include "comm/AdvBuf.h"

#include <platform/errors.h>

// The server sent a packet that breaks the framing (also why a link ended,
// as its channels learn it).
inline constexpr HRESULT VP_E_BAD_PACKET = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

class CPacketReader {
public:
    // Where the next bytes go, and how many the current part (the header, or
    // the rest of the packet) still wants; 0 when it is whole.
    BYTE* Room();
    DWORD Wanted() const;
    // cb bytes (at most Wanted) were placed at Room.
    void Received(DWORD cb);

    // Whether a packet has been started: its header is whole and accepted.
    bool InPacket() const { return static_cast<bool>(m_Packet); }
    // With the whole header in: starts its packet, or fails with
    // VP_E_BAD_PACKET when the header breaks the framing and E_OUTOFMEMORY
    // when the packet's buffer cannot be had.
    HRESULT StartPacket();
    // The header read (of the packet started, or whole and not yet started).
    const EPBuf& Header() const { return m_Header; }
    // With the whole packet in: the packet, a buffer of its total size. The
    // reader waits for the next header.
    CAdvBuf TakePacket();
    // Forgets the packet in progress.
    void Reset();

private:
    EPBuf m_Header = {};
    DWORD m_cbHeader = 0;
    CAdvBuf m_Packet;
    DWORD m_cbPacket = 0; // bytes of the packet in, header included
};
