#pragma once

// The link's lines of the debug trace (area VxTraceLink of platform/trace.h).
// Packet headers are traced, bodies never. The login request shows no size:
// with the user name, which the trace may show, the size would give away the
// password's length.

#include "comm/EPBuf.h"
#include "comm/SocketAddress.h"

#include <platform/trace.h>

// "127.0.0.1:4567"
CString AddressText(const CSocketAddress& address);

// Writes "<direction> ch=3 type=DATA size=1080".
void WritePacketHeaderLine(const char* pszDirection, const EPBuf& header);

inline void TracePacketHeader(const char* pszDirection, const EPBuf& header) {
    if (VxTraceOn(VxTraceLink))
        WritePacketHeaderLine(pszDirection, header);
}
