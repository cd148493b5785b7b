/*
 * Tests for parsing, formatting and byte order of dotted addresses, for host look-ups in both
 * directions, and for a look-up on a thread that is terminated while it waits. The address helpers
 * run as a plain test, while the look-ups use the WinsockTest fixture. In the termination test two
 * threads share one LookupCall: the worker reports through hStarted, then blocks on hGo, and the
 * test reads the result fields once the worker has ended.
 */
#include "tests/support/vxtest_sockets.h"

#include <platform/kernel.h>

#include <cstring>

using namespace vxtest;

TEST(WinsockNames, DottedAddressesParseAsWinsockDoes) {
    struct Case {
        const char* text;
        ULONG hostOrder;
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001u},    {"10.1.2.3", 0x0A010203u},   {"0.0.0.0", 0},
        {"10.258", 0x0A000102u},       {"10.1.258", 0x0A010102u},   {"0x7f.1", 0x7F000001u},
        {"0177.0.0.1", 0x7F000001u},   {"3232235777", 0xC0A80101u}, {"255.255.255.255", INADDR_NONE},
        {"1.2.3.4.5", INADDR_NONE},    {"256.1.1.1", INADDR_NONE},  {"1..2", INADDR_NONE},
        {"host.example", INADDR_NONE}, {"", INADDR_NONE},           {"1.2.3.4 ", INADDR_NONE},
        {"08.1.1.1", INADDR_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ntohl(inet_addr(c.text)), c.hostOrder) << c.text;
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);

    in_addr address;
    address.s_addr = htonl(0xC0A80001u);
    EXPECT_STREQ(inet_ntoa(address), "192.168.0.1");
    EXPECT_EQ(htons(0x1234), 0x3412);
    EXPECT_EQ(ntohl(htonl(0x01020304u)), 0x01020304u);
}

TEST_F(WinsockTest, HostsResolveBothWays) {
    const hostent* host = gethostbyname("localhost");
    ASSERT_NE(host, nullptr) << WSAGetLastError();
    EXPECT_EQ(host->h_addrtype, AF_INET);
    EXPECT_EQ(host->h_length, 4);
    ULONG first;
    // h_addr is a plain char pointer, so the four bytes are copied out; they are in network order.
    std::memcpy(&first, host->h_addr, 4);
    EXPECT_EQ(ntohl(first), 0x7F000001u);

    const ULONG loopback = htonl(INADDR_LOOPBACK);
    const hostent* reverse = gethostbyaddr(reinterpret_cast<const char*>(&loopback), 4, AF_INET);
    ASSERT_NE(reverse, nullptr) << WSAGetLastError();
    EXPECT_STREQ(reverse->h_name, "localhost");

    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

namespace {

struct LookupCall {
    HANDLE hStarted;
    HANDLE hGo;
    const hostent* host = nullptr;
    int error = 0;
};

DWORD WINAPI LookUpAfterTheWait(LPVOID parameter) {
    auto* call = static_cast<LookupCall*>(parameter);
    SetEvent(call->hStarted);
    WaitForSingleObject(call->hGo, INFINITE);
    call->host = gethostbyname("localhost");
    call->error = WSAGetLastError();
    return 0;
}

} // namespace

TEST_F(WinsockTest, TerminatedThreadLooksNothingUp) {
    LookupCall call{CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, LookUpAfterTheWait, &call, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(call.hStarted, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(TerminateThread(thread, 1));
    // The wait must come before the fields are read, as the worker writes them and they live on
    // this stack.
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(call.host, nullptr);
    // error starts at 0 and hGo is never set, so WSAEINTR can only come from the worker running on
    // past its ended wait into gethostbyname.
    EXPECT_EQ(call.error, WSAEINTR);
    CloseHandle(thread);
    CloseHandle(call.hStarted);
    CloseHandle(call.hGo);
}
