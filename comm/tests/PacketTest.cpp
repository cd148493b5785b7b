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

void PutDword(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// A received packet as the receiver keeps it: a buffer of exactly its _size.
CAdvBuf Received(DWORD type, const std::vector<BYTE>& body) {
    const DWORD size = EP_HEADER_SIZE + static_cast<DWORD>(body.size());
    CAdvBuf packet = CAdvBuf::Allocate(size);
    *packet.Header() = EPBuf{0, 28, 0, size, 0, type, 0};
    if (!body.empty())
        std::memcpy(packet.Body(), body.data(), body.size());
    return packet;
}

} // namespace

TEST(CAdvBuf, FillsUpToItsCapacityAndReadsUpToItsSize) {
    CAdvBuf packet = CAdvBuf::Allocate(EP_HEADER_SIZE + 10);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet.Write("abcdef", 6), 6u);
    EXPECT_FALSE(packet.IsFull());
    EXPECT_EQ(packet.Write("ghijkl", 6), 4u);
    EXPECT_TRUE(packet.IsFull());
    EXPECT_EQ(packet.Write("x", 1), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(packet.Body()), 10), "abcdefghij");

    // Read back as a received packet whose _size says 8 body bytes.
    packet.Header()->_size = EP_HEADER_SIZE + 8;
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
    EXPECT_EQ(packet.Read(big, sizeof(big)), 10u);

    EXPECT_FALSE(CAdvBuf::Allocate(EP_HEADER_SIZE - 1));
}

TEST(EPLogin, RequestLayout) {
    CAdvBuf request = BuildAuthRequest("bob", "s3cret");
    ASSERT_TRUE(request);
    std::vector<BYTE> expected;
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
