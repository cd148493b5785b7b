#pragma once

// The link's bytes received ahead of what the packet reader wants. Reading
// exactly each packet's header and then its body took two receives, and two
// re-arms of the socket's readiness, per packet on the receive thread; the
// server's small packets come in runs (a response, then its channel's close)
// that one receive of up to 16 KiB takes together. A part of 16 KiB or more
// is received straight into the packet, without a copy.

#include <platform/errors.h>
#include <platform/types.h>

#include <memory>

class VPSocket;

class CReadAhead {
public:
    // Up to cbWanted bytes into pRoom: first what was read ahead, else one
    // receive. As VPSocket::Recv: S_OK with *pcbGot bytes (0: the server
    // closed), the would-block failure when nothing is there, or the failure.
    HRESULT Receive(VPSocket& socket, BYTE* pRoom, DWORD cbWanted, DWORD* pcbGot);
    // Forgets what was read ahead: a new link starts with its own bytes.
    void Reset();

private:
    static constexpr DWORD kSize = 16384;

    std::unique_ptr<BYTE[]> m_pBytes;
    DWORD m_cbHeld = 0;
    DWORD m_dwOffset = 0;
};
