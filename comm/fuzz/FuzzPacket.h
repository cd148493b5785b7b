#pragma once

// A received packet made of a fuzzer's input, as the receiver would hold it:
// the input's bytes (zeros up to a whole header), and the size the receiver
// passes along, which is the one the header claims and which the buffer may
// not hold.

#include "comm/AdvBuf.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

struct FuzzPacket {
    CAdvBuf packet;
    DWORD cbSize = 0; // what the header claims
    DWORD cbHeld = 0; // what of that the buffer holds

    // A decoder answers exactly when the bytes held reach cbNeeded.
    template <class Answer> void CheckAnswered(const Answer& answer, DWORD cbNeeded) const {
        if (static_cast<bool>(answer) != (cbHeld >= cbNeeded))
            std::abort();
    }
};

// False for an input beyond the largest packet a receiver takes.
inline bool MakeFuzzPacket(const uint8_t* data, size_t size, FuzzPacket& out) {
    if (size > EP_MAX_RECEIVED_SIZE)
        return false;
    out.packet = CAdvBuf::Allocate(static_cast<DWORD>(std::max<size_t>(size, EP_HEADER_SIZE)));
    std::memcpy(out.packet.Data(), data, size);
    out.cbSize = out.packet.Header()->_size;
    out.cbHeld = std::min(out.cbSize, out.packet.Capacity());
    return true;
}
