// The framing of the server's byte stream, without a socket: the same packets
// whatever pieces the bytes arrive in, and the headers that end the framing.

#include "comm/PacketReader.h"

#include "comm/tests/LinkPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using linkpeer::MakeHeader;
using linkpeer::MakePacket;

struct FeedResult {
    std::vector<std::string> packets; // each whole, header included
    HRESULT hr = S_OK;                // the failure that ended the framing
};

// Feeds the stream in pieces of at most cbPiece bytes, as a socket would
// hand them over.
FeedResult Feed(const std::string& stream, size_t cbPiece) {
    CPacketReader reader;
    FeedResult result;
    size_t at = 0;
    for (;;) {
        while (reader.Wanted() > 0 && at < stream.size()) {
            const size_t cb = std::min({size_t{reader.Wanted()}, cbPiece, stream.size() - at});
            std::memcpy(reader.Room(), stream.data() + at, cb);
            reader.Received(static_cast<DWORD>(cb));
            at += cb;
        }
        if (reader.Wanted() > 0)
            return result; // the stream ends inside a part
        if (!reader.InPacket()) {
            result.hr = reader.StartPacket();
            if (FAILED(result.hr))
                return result;
            continue;
        }
        const DWORD cbSize = reader.Header()._size;
        CAdvBuf packet = reader.TakePacket();
        EXPECT_EQ(packet.Capacity(), cbSize);
        result.packets.emplace_back(reinterpret_cast<const char*>(packet.Data()), cbSize);
    }
}

} // namespace

TEST(CPacketReader, SplitsTheStreamIntoPacketsWhateverThePieces) {
    const std::vector<std::string> packets = {
        MakePacket(3, 3, "hello"),
        MakePacket(0, 7, std::string("\x01\0\0\0", 4)),
        MakePacket(5, 4, ""), // a header alone
        MakePacket(7, 3, std::string(65536 - 28, 'b')),
        // The words the client ignores, and types it does not know, are the
        // caller's to judge.
        linkpeer::Encode({2, 999, 0, 29, 0, 77, 0}, "x"),
    };
    std::string stream;
    for (const auto& packet : packets)
        stream += packet;
    for (const size_t cbPiece : {size_t{1}, size_t{5}, size_t{28}, size_t{4096}, stream.size()}) {
        SCOPED_TRACE(cbPiece);
        const FeedResult result = Feed(stream, cbPiece);
        EXPECT_EQ(result.hr, S_OK);
        EXPECT_EQ(result.packets, packets);
    }
    // A stream that stops inside a packet gives only the packets before it.
    EXPECT_EQ(Feed(stream.substr(0, packets[0].size() + 30), 7).packets, std::vector{packets[0]});
}

TEST(CPacketReader, AHeaderWhoseSizeBreaksTheFramingEndsIt) {
    struct Case {
        const char* what;
        uint32_t size;
        HRESULT hr;
    } cases[] = {
        {"0", 0, VP_E_BAD_PACKET},
        {"one below the header", 27, VP_E_BAD_PACKET},
        {"one beyond the largest packet", 65537, VP_E_BAD_PACKET},
        {"the largest 32-bit size", 0xFFFFFFFF, VP_E_BAD_PACKET},
        {"the header alone", 28, S_OK},
        {"the largest packet", 65536, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stream = MakeHeader(1, 3, c.size) +
                                   std::string(c.size >= 28 && c.size <= 65536 ? c.size - 28 : 40, 'z') +
                                   MakePacket(1, 3, "next");
        const FeedResult result = Feed(stream, 3);
        EXPECT_EQ(result.hr, c.hr);
        // Nothing is read past a broken header.
        EXPECT_EQ(result.packets.size(), SUCCEEDED(c.hr) ? 2u : 0u);
    }
}
