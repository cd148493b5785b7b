// The server message decoder on any packet: the input is the packet's bytes,
// and the size the receiver passes is the one its header claims (which the
// buffer may not hold). The text never reaches beyond the packet, holds no 0
// byte and is no longer than its length word says.
#include "comm/fuzz/FuzzPacket.h"

#include "comm/EPServerMessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPacket in;
    if (!MakeFuzzPacket(data, size, in))
        return 0;
    const auto message = ParseServerMessage(in.packet, in.cbSize);
    in.CheckAnswered(message, 36);
    if (!message)
        return 0;
    const BYTE* pBytes = in.packet.Data();
    DWORD cchClaimed = 0;
    std::memcpy(&cchClaimed, pBytes + 32, sizeof cchClaimed);
    const DWORD cchText = static_cast<DWORD>(message->sText.GetLength());
    if (cchText > in.cbHeld - 36 || cchText > cchClaimed ||
        std::memchr(message->sText.GetString(), 0, cchText) ||
        std::memcmp(message->sText.GetString(), pBytes + 36, cchText) != 0)
        std::abort();
    return 0;
}
