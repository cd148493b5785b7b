// The login reply decoder on any packet: the input is the packet's bytes, and
// the size the receiver passes is the one its header claims. A status comes
// out only when the bytes hold one, and every status gives a refusal or the
// logged-in state.
#include "comm/fuzz/FuzzPacket.h"

#include "comm/EPLogin.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPacket in;
    if (!MakeFuzzPacket(data, size, in))
        return 0;
    const auto status = ParseAuthReply(in.packet, in.cbSize);
    in.CheckAnswered(status, 32);
    if (!status)
        return 0;
    DWORD dwStatus = 0;
    std::memcpy(&dwStatus, in.packet.Data() + 28, sizeof dwStatus);
    if (*status != dwStatus)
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
