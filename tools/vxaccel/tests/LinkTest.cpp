// Links: malformed headers end only their own link, and links are served side by side.
#include "tools/vxaccel/Script.h"
#include "tools/vxaccel/tests/TestServer.h"
#include "tools/vxaccel/tests/WireClient.h"

#include <gtest/gtest.h>

#include <memory>

namespace vxaccel::test {
namespace {

// Seven 32-bit words make a 28-byte header and no body. The header size lands at byte 4, the total
// size at byte 12 and the type at byte 20, so a caller can put any value into the two size fields.
Bytes Header(std::uint32_t headerSize, std::uint32_t total) {
    Bytes out;
    for (std::uint32_t word : {1u, headerSize, 0u, total, 0u, kData, 0u}) {
        Put32(out, word);
    }
    return out;
}

struct BadHeader {
    std::uint32_t headerSize;
    std::uint32_t total;
    // Only the start of the reported reason is needed: the last row of the table stops at "above",
    // before the limit.
    std::string problem; // in the log
};

void PrintTo(const BadHeader& c, std::ostream* out) {
    *out << c.problem;
}

class MalformedHeader : public testing::TestWithParam<BadHeader> {};

// Two links are open before the bad header arrives, and both have echoed, so a failure afterwards
// comes from the header and not from the connection.
TEST_P(MalformedHeader, ClosesOnlyItsLink) {
    TestServer server("authenticate = no\n");
    WireClient bad(server.Port());
    WireClient good(server.Port());
    ExpectEcho(good, 1, "before");
    ExpectEcho(bad, 1, "before");

    // Room for a body is never allocated from a bad header: the link ends at once.
    bad.Send(Header(GetParam().headerSize, GetParam().total));
    // A total of 40 promises 12 body bytes that are never sent. The server has to decide from the
    // header alone, and it ends the link without a reply.
    EXPECT_TRUE(bad.ReadToEnd().empty());
    EXPECT_TRUE(server.WaitForLog("malformed header: " + GetParam().problem));

    // The older link and a newly accepted one are both tried, because a bad header could harm
    // either the running links or the accepting of new ones.
    good.Send(Packet(1, kData, "after"));
    ExpectNext(good, 1, kData, "after");
    WireClient fresh(server.Port());
    ExpectEcho(fresh, 1, "new link");
}

// The rows lie on both sides of what is valid: a header size of exactly 28 and a total from 28 to
// 65508. The last row shows that the total is compared and printed as unsigned.
INSTANTIATE_TEST_SUITE_P(Table, MalformedHeader,
                         testing::Values(BadHeader{27, 40, "header size 27"},
                                         BadHeader{0, 40, "header size 0"},
                                         BadHeader{29, 40, "header size 29"},
                                         BadHeader{28, 0, "total size 0 below the header"},
                                         BadHeader{28, 27, "total size 27 below the header"},
                                         BadHeader{28, 65509, "total size 65509 above 65508"},
                                         BadHeader{28, 0xFFFFFFFF, "total size 4294967295 above"}));

TEST(Links, SecondLinkIsServedWhileTheFirstIsBusy) {
    TestServer server("authenticate = no\n");
    WireClient busy(server.Port());
    // Far more than the socket buffers hold; nobody reads it yet, so the fill stalls with the link's
    // send queue full.
    constexpr std::size_t kSize = 20'000'000;
    busy.Send(Packet(1, kOpen, "DO fill 20000000; close\n"));
    // The wait makes sure that the fill has been opened before the second link connects. The size
    // in the script must equal kSize.
    ASSERT_TRUE(server.WaitForLog("link 1 channel 1 open: DO fill 20000000; close"));

    WireClient second(server.Port());
    ExpectEcho(second, 1, "while the first is busy");
    second.Send(Packet(2, kOpen, "ECHO\n" + std::string(65000, 's')));
    ExpectNext(second, 2, kData, std::string(65000, 's'));

    std::string received;
    // The loop stops once kSize bytes are in. A close that comes too early fails the assertion,
    // and a lost, repeated or surplus byte fails the comparison after the loop.
    while (received.size() < kSize) {
        const Bytes packet = busy.Next();
        ASSERT_TRUE(IsServerPacket(packet, 1, kData));
        received += Body(packet);
    }
    EXPECT_EQ(received, FillPattern(kSize));
    ExpectNext(busy, 1, kClose, "");
}

// All twenty requests are sent before the first reply is read, so the links are open together, and
// each text names its link to expose a mixed-up reply.
TEST(Links, ManyLinksAtOnce) {
    TestServer server("authenticate = no\n");
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<WireClient>(server.Port()));
        clients.back()->Send(Packet(1, kOpen, "ECHO\nlink " + std::to_string(i)));
    }
    for (int i = 0; i < 20; ++i) {
        ExpectNext(*clients[i], 1, kData, "link " + std::to_string(i));
    }
}

TEST(Links, ClientThatEndsInsideAPacketLeavesTheServerServing) {
    TestServer server("authenticate = no\n");
    {
        WireClient partial(server.Port());
        Bytes half = Packet(1, kOpen, "ECHO\nabc");
        // The cut at 20 falls inside the 28-byte header. The cut at 30 below leaves a whole header
        // and 2 of the 11 body bytes, so the server is waiting at a different point each time.
        half.resize(20);
        partial.Send(half);
    }
    {
        WireClient partialBody(server.Port());
        Bytes packet = Packet(1, kOpen, "ECHO\nabcdef");
        packet.resize(30);
        partialBody.Send(packet);
    }
    ASSERT_TRUE(server.WaitForLog("link 2 closed"));
    WireClient client(server.Port());
    ExpectEcho(client, 1, "still serving");
}

} // namespace
} // namespace vxaccel::test
