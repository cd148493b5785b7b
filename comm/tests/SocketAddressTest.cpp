#include "comm/tests/SocketTestSupport.h"

#include "comm/CommErrors.h"

using namespace commtest;

TEST_F(CommSocketTest, SetAddrTakesDottedTextsAndResolvesNamesOnlyWhenAsked) {
    struct Case {
        const char* host;
        BOOL bResolve;
        HRESULT hr;
        BOOL bResolved;
        ULONG ulHostOrder;
    };
    // S_FALSE is a success code, so a caller that tests only SUCCEEDED cannot tell a name merely
    // stored from one looked up; IsResolved can. Port and host name are kept even when the call
    // fails, while the address is then 0.
    const Case cases[] = {
        {"10.1.2.3", FALSE, S_OK, TRUE, 0x0A010203u},
        {"localhost", FALSE, S_FALSE, FALSE, 0},
        {"localhost", TRUE, S_OK, TRUE, 0x7F000001u},
        {nullptr, TRUE, S_OK, TRUE, 0},
        {"no-such-host.invalid", TRUE, VX_HR(0x83E82AF9), FALSE, 0},
        // Not a dotted address, and the broadcast address found is refused.
        {"255.255.255.255", TRUE, VX_HR(0x83E80000), FALSE, 0},
    };
    for (const auto& c : cases) {
        CSocketAddress addr;
        const char* what = c.host ? c.host : "(null)";
        EXPECT_EQ(addr.SetAddr(c.host, 80, c.bResolve), c.hr) << what;
        EXPECT_EQ(addr.IsResolved(), c.bResolved) << what;
        EXPECT_EQ(addr.GetPort(), 80) << what;
        EXPECT_EQ(ntohl(addr.GetAddress()), c.ulHostOrder) << what;
        EXPECT_STREQ(addr.GetHostNameText(), c.host ? c.host : "") << what;
    }
}

TEST_F(CommSocketTest, ResolveLooksUpOnlyWhatIsNotResolved) {
    CSocketAddress empty;
    empty.SetHostName("", 80);
    // An empty name and a port of 0 each give the same error as a name that is not found.
    EXPECT_EQ(empty.Resolve(), VX_HR(0x83E82AF9));
    CSocketAddress noPort;
    noPort.SetHostName("localhost", 0);
    EXPECT_EQ(noPort.Resolve(), VX_HR(0x83E82AF9));

    CSocketAddress named;
    named.SetHostName("localhost", 8080);
    EXPECT_FALSE(named.IsResolved());
    ASSERT_EQ(named.Resolve(), S_OK);
    EXPECT_TRUE(named.IsResolved());
    EXPECT_EQ(ntohl(named.GetAddress()), 0x7F000001u);
    EXPECT_EQ(named.GetPort(), 8080);

    // Already resolved: no look-up, even of a name that would fail.
    CSocketAddress given;
    given.SetAddr(htonl(0x0A000001u), 25);
    EXPECT_EQ(given.Resolve(), S_OK);
}

TEST_F(CommSocketTest, HostNameAndTextForms) {
    CSocketAddress addr;
    addr.SetAddr(htonl(0xC0A80105u), 110);
    CString text;
    ASSERT_EQ(addr.GetAddrString(text), S_OK);
    EXPECT_STREQ(text, "192.168.1.5");

    // Not resolved and no name: the dotted form of the stored address.
    addr.SetHostName(nullptr, 110);
    // SetHostName with null took away the resolved state but left the number stored before, which
    // is what the text is made from.
    ASSERT_EQ(addr.GetHostName(text), S_OK);
    EXPECT_STREQ(text, "192.168.1.5");
    addr.SetHostName("mail.example", 110);
    ASSERT_EQ(addr.GetHostName(text), S_OK);
    EXPECT_STREQ(text, "mail.example");

    // Resolved: the reverse look-up.
    CSocketAddress loopback;
    loopback.SetAddr(htonl(INADDR_LOOPBACK), 80);
    ASSERT_EQ(loopback.GetHostName(text), S_OK);
    EXPECT_STREQ(text, "localhost");
}

// Assignment takes over address, port and resolved state but not the name, so afterwards the
// target's name and address may belong to different hosts.
TEST_F(CommSocketTest, CopyingKeepsTheTargetsHostName) {
    CSocketAddress source;
    source.SetAddr("10.9.8.7", 21, FALSE);
    CSocketAddress target;
    target.SetHostName("kept.example", 1);
    target = source;
    EXPECT_EQ(ntohl(target.GetAddress()), 0x0A090807u);
    EXPECT_EQ(target.GetPort(), 21);
    EXPECT_TRUE(target.IsResolved());
    EXPECT_STREQ(target.GetHostNameText(), "kept.example");
}
