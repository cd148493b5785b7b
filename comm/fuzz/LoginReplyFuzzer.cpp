// The login reply decoder on any packet: the input is the packet's bytes, and
// the size the receiver passes is the one its header claims. A status comes
// out only when the bytes hold one, and every status gives a refusal or the
// logged-in state.
#include "comm/EPLogin.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > EP_MAX_RECEIVED_SIZE)
        return 0;
    CAdvBuf packet = CAdvBuf::Allocate(static_cast<DWORD>(std::max<size_t>(size, EP_HEADER_SIZE)));
    std::memcpy(packet.Data(), data, size);
    const DWORD cbSize = packet.Header()->_size;
    const auto status = ParseAuthReply(packet, cbSize);
    const DWORD cbHeld = std::min(cbSize, packet.Capacity());
    if (!status) {
        if (cbHeld >= 32)
            std::abort();
        return 0;
    }
    DWORD dwStatus = 0;
    std::memcpy(&dwStatus, packet.Data() + 28, sizeof dwStatus);
    if (cbHeld < 32 || *status != dwStatus)
        std::abort();
    switch (LoginStateFromStatus(*status)) {
    case LS_LOGGED_IN:
        if (*status != 1)
            std::abort();
        break;
    case LS_TIMEOUT:
    case LS_BAD_USER:
    case LS_NOT_CONFIGURED:
    case LS_REFUSED:
        break;
    default:
        std::abort(); // a reply never leaves the login pending
    }
    return 0;
}
