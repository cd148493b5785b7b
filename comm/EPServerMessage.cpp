/*
 * Decodes a server message, bounding what it reads by both the stated packet size and the buffer's
 * capacity.
 */
#include "comm/EPServerMessage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kCodeOffset = EP_HEADER_SIZE;
constexpr DWORD kLengthOffset = kCodeOffset + 4;
constexpr DWORD kTextOffset = kLengthOffset + 4;

} // namespace

std::optional<EPServerMessage> ParseServerMessage(const CAdvBuf& packet, DWORD cbSize) {
    cbSize = std::min(cbSize, packet.Capacity());
    if (cbSize < kTextOffset)
        return std::nullopt;
    EPServerMessage message{};
    DWORD cchText = 0;
    std::memcpy(&message.lCode, packet.Data() + kCodeOffset, sizeof(message.lCode));
    std::memcpy(&cchText, packet.Data() + kLengthOffset, sizeof(cchText));
    const char* pText = reinterpret_cast<const char*>(packet.Data() + kTextOffset);
    // The length comes from the packet, so it is cut to the bytes present: in a 40-byte packet a
    // stated length of 100 becomes 4.
    cchText = std::min(cchText, cbSize - kTextOffset);
    message.sText = CString(pText, static_cast<int>(strnlen(pText, cchText)));
    return message;
}
