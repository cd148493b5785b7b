// The server message decoder on any packet: the input is the packet's bytes,
// and the size the receiver passes is the one its header claims (which the
// buffer may not hold). The text never reaches beyond the packet, holds no 0
// byte and is no longer than its length word says.
#include "comm/EPServerMessage.h"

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
    const auto message = ParseServerMessage(packet, cbSize);
    const DWORD cbHeld = std::min(cbSize, packet.Capacity());
    if (!message) {
        if (cbHeld >= 36)
            std::abort();
        return 0;
    }
    DWORD cchClaimed = 0;
    std::memcpy(&cchClaimed, packet.Data() + 32, sizeof cchClaimed);
    const DWORD cchText = static_cast<DWORD>(message->sText.GetLength());
    if (cbHeld < 36 || cchText > cbHeld - 36 || cchText > cchClaimed ||
        std::memchr(message->sText.GetString(), 0, cchText) ||
        std::memcmp(message->sText.GetString(), packet.Data() + 36, cchText) != 0)
        std::abort();
    return 0;
}
