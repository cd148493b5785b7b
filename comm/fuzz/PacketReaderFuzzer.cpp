// The framing of a server's byte stream on any input: the bytes arrive in
// pieces whose sizes the input chooses, as a socket hands them over, and every
// packet that comes out is whole, of a size the framing allows, in a buffer of
// exactly that size. The packets of the link itself go through their decoders
// as the receive thread's would.
#include "comm/EPLogin.h"
#include "comm/EPServerMessage.h"
#include "comm/PacketReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void Decode(const CAdvBuf& packet, DWORD cbSize) {
    if (packet.Header()->_index != 0)
        return;
    if (packet.Header()->_type == EP_AUTH_REPLY) {
        if (const auto status = ParseAuthReply(packet, cbSize))
            LoginStateFromStatus(*status);
    } else if (packet.Header()->_type == EP_SERVER_MSG) {
        if (const auto message = ParseServerMessage(packet, cbSize))
            Check(static_cast<DWORD>(message->sText.GetLength()) <= cbSize - 36);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t cbPiece = 1 + data[0] * 3;
    data += 1;
    size -= 1;

    CPacketReader reader;
    size_t at = 0;
    for (;;) {
        while (reader.Wanted() > 0 && at < size) {
            const size_t cb = std::min({size_t{reader.Wanted()}, cbPiece, size - at});
            std::memcpy(reader.Room(), data + at, cb);
            reader.Received(static_cast<DWORD>(cb));
            at += cb;
        }
        if (reader.Wanted() > 0)
            return 0;
        if (!reader.InPacket()) {
            if (FAILED(reader.StartPacket()))
                return 0; // the framing is lost: the link would end here
            continue;
        }
        const DWORD cbSize = reader.Header()._size;
        Check(cbSize >= EP_HEADER_SIZE && cbSize <= EP_MAX_RECEIVED_SIZE);
        const CAdvBuf packet = reader.TakePacket();
        Check(packet.Capacity() == cbSize && packet.Header()->_size == cbSize);
        Decode(packet, cbSize);
    }
}
