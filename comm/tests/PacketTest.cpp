/*
 * Checks the packet buffer, and the login and server-message code that builds and parses packets
 * in it, against bytes laid out by hand and without a link. Writing and reading a body both keep
 * their progress in the header's _pos. The parser tests put a body together with PutDword, wrap it
 * with Received into a packet, and pass the buffer's capacity as the bound the parser has to stay
 * within.
 */
#include "comm/AdvBuf.h"
#include "comm/EPLogin.h"
#include "comm/EPServerMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> Bytes(const CAdvBuf& buf, DWORD cb) {
    return {buf.Data(), buf.Data() + cb};
}

// Appends the value lowest byte first whatever the host's own byte order, so 47 becomes 2F 00 00
// 00.
void PutDword(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// A received packet as the receiver keeps it: a buffer of exactly its _size.
CAdvBuf Received(DWORD type, const std::vector<BYTE>& body) {
    const DWORD size = EP_HEADER_SIZE + static_cast<DWORD>(body.size());
    CAdvBuf packet = CAdvBuf::Allocate(size);
    *packet.Header() = EPBuf{0, 28, 0, size, 0, type, 0};
    // An empty vector may give a null data(), which memcpy must not be handed even for 0 bytes.
    if (!body.empty())
        std::memcpy(packet.Body(), body.data(), body.size());
    return packet;
}

// Write returns S_OK even when it takes only part of the bytes or none, so the count is what tells
// a caller that the packet is full.
ULONG Taken(CAdvBuf& packet, const std::string& bytes) {
    ULONG cbTaken = 0;
    EXPECT_EQ(packet.Write(bytes.data(), static_cast<ULONG>(bytes.size()), &cbTaken), S_OK);
    return cbTaken;
}

} // namespace

TEST(CAdvBuf, FillsUpToItsCapacityAndReadsUpToItsSize) {
    CAdvBuf packet = CAdvBuf::Allocate(EP_HEADER_SIZE + 10);
    ASSERT_TRUE(packet);
    EXPECT_EQ(Taken(packet, "abcdef"), 6u);
    EXPECT_FALSE(packet.IsFull());
    EXPECT_EQ(Taken(packet, "ghijkl"), 4u);
    EXPECT_TRUE(packet.IsFull());
    EXPECT_EQ(Taken(packet, "x"), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packet.Body()), 10), "abcdefghij");

    // Read back as a received packet whose _size says 8 body bytes.
    packet.Header()->_size = EP_HEADER_SIZE + 8;
    // Writing left _pos at 10, and reading counts from the same field, so it has to go back to 0
    // first.
    packet.Header()->_pos = 0;
    char out[16] = {};
    EXPECT_EQ(packet.Read(out, 5), 5u);
    EXPECT_FALSE(packet.IsReadToEnd());
    EXPECT_EQ(packet.Read(out + 5, 16), 3u);
    EXPECT_TRUE(packet.IsReadToEnd());
    EXPECT_EQ(std::string(out), "abcdefgh");

    // A _size beyond the buffer never reads past it.
    packet.Header()->_size = 1000;
    packet.Header()->_pos = 0;
    char big[64] = {};
    // The header claims 972 body bytes (1000 - 28), but the buffer holds 10, and the smaller bound
    // wins.
    EXPECT_EQ(packet.Read(big, sizeof(big)), 10u);

    EXPECT_FALSE(CAdvBuf::Allocate(EP_HEADER_SIZE - 1));
    EXPECT_FALSE(CAdvBuf::AllocateToReceive(EP_HEADER_SIZE - 1));
}

TEST(CAdvBuf, APacketToFillHoldsAboutItsBodyAndGrowsToItsLimit) {
    struct Case {
        const char* what;
        DWORD cbFirst;  // the room asked for at the start
        size_t cbPiece; // then written in pieces of this size
        size_t cbBody;  // up to this many body bytes
    } cases[] = {
        {"one small write", 10, 10, 10},
        {"nothing", 0, 0, 0},
        {"many small writes into one packet", 7, 7, 7000},
        {"a first write smaller than its successors", 100, 4096, 60000},
        {"filled to the limit", 1460, 1460, EP_MAX_BODY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAdvBuf packet = CAdvBuf::AllocateToFill(EP_PACKET_CAPACITY, c.cbFirst);
        ASSERT_TRUE(packet);
        EXPECT_EQ(packet.Capacity(), EP_HEADER_SIZE + c.cbFirst);
        EXPECT_EQ(packet.Header()->_pos, 0u);
        std::string written;
        // The case without a body skips the loop, where its piece size of 0 would make no
        // progress.
        while (written.size() < c.cbBody) {
            std::string piece(std::min(c.cbPiece, c.cbBody - written.size()), '\0');
            // The alphabet runs on across pieces, so a byte lost, repeated or moved when the
            // buffer grows shows up in the comparison.
            for (char& ch : piece)
                ch = static_cast<char>('a' + (written.size() + (&ch - piece.data())) % 26);
            ASSERT_EQ(Taken(packet, piece), piece.size());
            written += piece;
        }
        // At most twice the bytes it holds, and never beyond its limit.
        EXPECT_LE(packet.Capacity(),
                  std::min(EP_PACKET_CAPACITY, 2 * (EP_HEADER_SIZE + packet.Header()->_pos)));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(packet.Body()), written.size()), written);
        // Full is judged by the limit, not by the present capacity: the case without a body has
        // room for the header alone and still is not full.
        EXPECT_EQ(packet.IsFull(), c.cbBody == EP_MAX_BODY);
    }
    // Full: nothing more is taken.
    CAdvBuf full = CAdvBuf::AllocateToFill(EP_HEADER_SIZE + 4, 100);
    EXPECT_EQ(full.Capacity(), EP_HEADER_SIZE + 4);
    EXPECT_EQ(Taken(full, "abcdef"), 4u);
    EXPECT_TRUE(full.IsFull());
    EXPECT_FALSE(CAdvBuf::AllocateToFill(EP_HEADER_SIZE - 1, 0));
}

TEST(EPLogin, RequestLayout) {
    CAdvBuf request = BuildAuthRequest("bob", "s3cret");
    ASSERT_TRUE(request);
    std::vector<BYTE> expected;
    // The fixed part is 38 bytes: the 28-byte header, two 4-byte lengths and two closing 0 bytes.
    // With 3 and 6 characters the packet has 47 bytes; the lengths count the characters without
    // the closing 0.
    const DWORD total = 38 + 3 + 6;
    for (DWORD word : {0u, 28u, 0u, total, total, 6u, 0u})
        PutDword(expected, word);
    PutDword(expected, 3);
    expected.insert(expected.end(), {'b', 'o', 'b', 0});
    PutDword(expected, 6); // at offset 36, not aligned
    expected.insert(expected.end(), {'s', '3', 'c', 'r', 'e', 't', 0});
    ASSERT_EQ(request.Capacity(), total);
    EXPECT_EQ(Bytes(request, total), expected);

    CAdvBuf empty = BuildAuthRequest("", nullptr);
    ASSERT_EQ(empty.Capacity(), 38u);
    EXPECT_EQ(empty.Header()->_size, 38u);
    EXPECT_EQ(empty.Header()->_count, 38u);
}

TEST(EPLogin, ReplyStatusesAndLoginStates) {
    struct Case {
        DWORD status;
        enLoginState state;
    } cases[] = {{1, LS_LOGGED_IN},      {2, LS_TIMEOUT}, {3, LS_BAD_USER}, {4, LS_BAD_USER},
                 {5, LS_NOT_CONFIGURED}, {6, LS_REFUSED}, {0, LS_BAD_USER}, {0xFFFFFFFF, LS_BAD_USER}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        std::vector<BYTE> body;
        PutDword(body, c.status);
        CAdvBuf reply = Received(EP_AUTH_REPLY, body);
        EXPECT_EQ(ParseAuthReply(reply, reply.Capacity()), c.status);
        EXPECT_EQ(LoginStateFromStatus(c.status), c.state);
    }
    // Three bytes cannot hold the 4-byte status, which has to give no value rather than status 1.
    CAdvBuf shortReply = Received(EP_AUTH_REPLY, {1, 0, 0});
    EXPECT_EQ(ParseAuthReply(shortReply, shortReply.Capacity()), std::nullopt);
}

TEST(EPServerMessage, ParsesWithinThePacketOnly) {
    struct Case {
        const char* what;
        std::vector<BYTE> body;
        std::optional<std::pair<LONG, std::string>> expected;
    };
    auto body = [](LONG code, DWORD length, const std::string& text) {
        std::vector<BYTE> out;
        PutDword(out, static_cast<DWORD>(code));
        PutDword(out, length);
        out.insert(out.end(), text.begin(), text.end());
        return out;
    };
    // A length is cut to the text really present, so 0xFFFFFFF0 gives the 3 bytes of "cut". Added
    // in 32 bits to the text's offset 36 it would wrap to 20, inside the 39-byte packet, and a
    // plain check of the sum would let it through. Code and length need 8 body bytes, so 6 give no
    // message.
    const Case cases[] = {
        {"whole message", body(4269, 11, "maintenance"), std::pair<LONG, std::string>{4269, "maintenance"}},
        {"negative code, empty text", body(-2046820343, 0, ""),
         std::pair<LONG, std::string>{-2046820343, ""}},
        {"length beyond the packet", body(-1, 0xFFFFFFF0, "cut"), std::pair<LONG, std::string>{-1, "cut"}},
        {"text ends at a 0 byte", body(7, 5, std::string("ab\0cd", 5)),
         std::pair<LONG, std::string>{7, "ab"}},
        {"no room for the length", {1, 0, 0, 0, 5, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAdvBuf packet = Received(EP_SERVER_MSG, c.body);
        auto message = ParseServerMessage(packet, packet.Capacity());
        ASSERT_EQ(message.has_value(), c.expected.has_value());
        if (message) {
            EXPECT_EQ(message->lCode, c.expected->first);
            EXPECT_EQ(message->sText.str(), c.expected->second);
        }
    }
}
