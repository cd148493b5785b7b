#pragma once

// HRESULTs of the communication facility (0x3E8): Windows Sockets errors and
// the library's own codes.

#include <platform/errors.h>

// A Windows Sockets error number e as 0x83E80000 | e.
constexpr HRESULT HRESULT_FROM_WSA(int e) {
    return VX_HR(0x83E80000u | static_cast<uint32_t>(e));
}

// The call is not allowed in the socket's state.
#define VP_E_WRONGSTATE VX_HR(0x83E80002)
// A send or a wait ran out of time.
#define VP_E_TIMEOUT VX_HR(0x83E80005)
// A shutdown ran out of time waiting for the peer's close (a success code).
#define VP_S_SHUTDOWNTIMEOUT VX_HR(0x03E80005)
// A connect is under way (a success code).
#define VP_S_PENDING VX_HR(0x03E80006)
// No connection could be tried over any interface.
#define VP_E_NONETWORK VX_HR(0x83E80007)
