// A listener's port-mapping value and port numbers: what makes a listener,
// what is refused, and when the socket must be made again.

#include "client/proxy/VP_Listener.h"
#include "client/proxy/tests/ProxyTestSupport.h"
#include "comm/CommErrors.h"
#include "comm/VPSocketFactory.h"
#include "tests/support/vxtest_eventually.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The host and port columns are compared for refused values too, so each row also fixes how far
// SetTarget got before it gave up.
struct MappingCase {
    const char* pszMapping;
    HRESULT hr;
    const char* pszHost; // after the call
    DWORD dwPort;        // after the call
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// MappingCase. Without it a failing case is printed as raw bytes.
void PrintTo(const MappingCase& c, std::ostream* os) {
    *os << proxytest::CaseName(c.pszMapping);
}

class MappingValue : public testing::TestWithParam<MappingCase> {};

TEST_P(MappingValue, SetsTargetOrRefuses) {
    const MappingCase& c = GetParam();
    VP_Listener listener(LT_POP3);
    // The mark is set first so that the last check shows both outcomes: an accepted value clears
    // it, a refused one leaves it standing.
    listener.MarkForRemoval();
    EXPECT_EQ(listener.SetTarget(c.pszMapping), c.hr);
    EXPECT_STREQ(listener.GetTargetHost(), c.pszHost);
    EXPECT_EQ(listener.GetTargetPort(), c.dwPort);
    // A refused value leaves the listener to be dropped at the next reload.
    EXPECT_EQ(listener.IsMarkedForRemoval(), FAILED(c.hr));
}

// An empty host is accepted, and text after the second ";" is ignored. The large ports test the
// range: 65536 is one more than 16 bits hold, and 4294967406 is 2^32 + 110, which would pass as
// port 110 if the number wrapped at 32 bits.
INSTANTIATE_TEST_SUITE_P(ListenerTarget, MappingValue,
                         testing::Values(MappingCase{"mail.example;110;", S_OK, "mail.example", 110},
                                         MappingCase{"10.1.2.3;995;trailing", S_OK, "10.1.2.3", 995},
                                         MappingCase{";110;", S_OK, "", 110},
                                         // No second ";": nothing but the default target.
                                         MappingCase{"mail.example;110", E_INVALIDARG, "127.0.0.1", 0},
                                         MappingCase{"mail.example", E_INVALIDARG, "127.0.0.1", 0},
                                         MappingCase{"", E_INVALIDARG, "127.0.0.1", 0},
                                         // The host is taken before the port is read.
                                         MappingCase{"mail.example;;", E_INVALIDARG, "mail.example", 0},
                                         MappingCase{"mail.example;pop;", E_INVALIDARG, "mail.example", 0},
                                         MappingCase{"mail.example;-110;", E_INVALIDARG, "mail.example", 0},
                                         MappingCase{"mail.example; 110;", E_INVALIDARG, "mail.example", 0},
                                         MappingCase{"mail.example;0;", E_INVALIDARG, "mail.example", 0},
                                         MappingCase{"mail.example;65536;", E_INVALIDARG, "mail.example", 0},
                                         MappingCase{"mail.example;4294967406;", E_INVALIDARG, "mail.example",
                                                     0}));

// In the refused rows dwPort is only a filler; the test does not compare it.
struct PortCase {
    const char* pszText;
    BOOL bAccepted;
    DWORD dwPort;
};

void PrintTo(const PortCase& c, std::ostream* os) {
    *os << proxytest::CaseName(c.pszText);
}

class PortNumber : public testing::TestWithParam<PortCase> {};

TEST_P(PortNumber, IsReadOrRefused) {
    const PortCase& c = GetParam();
    // No row expects 7, so finding it afterwards proves that a refused text left the output
    // untouched.
    DWORD dwPort = 7;
    EXPECT_EQ(ParsePortNumber(c.pszText, std::strlen(c.pszText), &dwPort), c.bAccepted);
    EXPECT_EQ(dwPort, c.bAccepted ? c.dwPort : 7u);
}

// Test names may hold only letters, digits and underscores, which rules out texts such as "+25"
// and the empty one, so the row's index is the name.
INSTANTIATE_TEST_SUITE_P(
    ListenerPort, PortNumber,
    testing::Values(PortCase{"1110", TRUE, 1110}, PortCase{"1", TRUE, 1}, PortCase{"65535", TRUE, 65535},
                    PortCase{"0", FALSE, 0}, PortCase{"65536", FALSE, 0}, PortCase{"", FALSE, 0},
                    PortCase{"+25", FALSE, 0}, PortCase{"25 ", FALSE, 0}, PortCase{"0x19", FALSE, 0},
                    PortCase{"999999", FALSE, 0}, PortCase{"pop3", FALSE, 0}),
    [](const testing::TestParamInfo<PortCase>& info) { return std::to_string(info.index); });

using ListenerSocket = proxytest::ProxyTest;

// A caller waiting in the queue of the listening socket is still there after
// a Listen that kept the socket, and gone with a socket made again.
HRESULT AcceptWaitingCaller(VP_Listener& listener) {
    VPSocket* pCaller = nullptr;
    // This is EXPECT because the ASSERT macros return without a value and do not compile in a
    // function that returns HRESULT.
    EXPECT_EQ(VPSocketFactory::CreateSocket(0, &pCaller), S_OK);
    const HRESULT hr = listener.GetSocket()->Accept(pCaller, nullptr, 0);
    VPSocketFactory::DestroySocket(pCaller);
    return hr;
}

TEST_F(ListenerSocket, IsMadeAgainOnlyWhenPortOrTargetChange) {
    VP_Listener listener(LT_SMTP);
    listener.SetPort(proxytest::FreePort());
    ASSERT_EQ(listener.SetTarget("mail.example;25;"), S_OK);
    ASSERT_EQ(listener.Listen(), S_OK);

    const USHORT nPort = static_cast<USHORT>(listener.GetPort());
    auto kept = proxytest::Connect(nPort);
    // Without this wait, Accept could run before the connection is queued and report an empty
    // queue for the wrong reason.
    ASSERT_TRUE(vxtest::Eventually([&] { return vxtest::AcceptQueueLength(nPort) == 1; }));
    // The same port is set again and only the target's host changes; its port stays 25. Listen
    // then keeps the socket, and the caller is still in the queue.
    listener.SetPort(listener.GetPort());
    listener.SetTarget("other.example;25;");
    ASSERT_EQ(listener.Listen(), S_OK);
    EXPECT_EQ(AcceptWaitingCaller(listener), S_OK);

    auto dropped = proxytest::Connect(nPort);
    ASSERT_TRUE(vxtest::Eventually([&] { return vxtest::AcceptQueueLength(nPort) == 1; }));
    // Now only the target's port changes, from 25 to 587, and that is enough for a new socket. The
    // queue went with the old one, so Accept finds nobody and returns at once with WSAEWOULDBLOCK.
    listener.SetTarget("other.example;587;");
    ASSERT_EQ(listener.Listen(), S_OK);
    EXPECT_EQ(AcceptWaitingCaller(listener), HRESULT_FROM_WSA(WSAEWOULDBLOCK));
}

TEST_F(ListenerSocket, ListensOnLoopbackOnly) {
    VP_Listener listener(LT_HTTP);
    listener.SetPort(proxytest::FreePort());
    ASSERT_EQ(listener.Listen(), S_OK);
    sockaddr_in bound{};
    int length = sizeof bound;
    SOCKET hSocket = INVALID_SOCKET;
    // Detach hands over the raw handle for getsockname, and from here on the test has to close it.
    listener.GetSocket()->Detach(&hSocket);
    ASSERT_EQ(getsockname(hSocket, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    closesocket(hSocket);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(bound.sin_port), listener.GetPort());
}

TEST_F(ListenerSocket, BindFailureIsReturnedAndTriedAgain) {
    USHORT nPort = 0;
    vxtest::ScopedSocket occupant = vxtest::MakeListener(nPort);
    VP_Listener listener(LT_POP3);
    listener.SetPort(nPort);
    EXPECT_EQ(listener.Listen(), HRESULT_FROM_WSA(WSAEADDRINUSE));
    EXPECT_FALSE(listener.IsListening());
    // Once the port is free, Listen is called again with no setting changed. A failed attempt must
    // therefore not be remembered as done, or the second call would skip the bind.
    occupant.Reset();
    EXPECT_EQ(listener.Listen(), S_OK);
    EXPECT_TRUE(listener.IsListening());
}

} // namespace
