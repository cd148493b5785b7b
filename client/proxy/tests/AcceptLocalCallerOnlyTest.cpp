// The listeners' accept condition: only a caller whose IPv4 address is one
// of the machine's interface addresses is admitted.

#include "client/proxy/AcceptLocalCallerOnly.h"
#include "client/proxy/tests/ProxyTestSupport.h"
#include "comm/VPSocketFactory.h"
#include "tests/support/vxtest_interfaces.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One row of the table: the machine's interfaces, the caller's address and the verdict expected
// for the pair.
struct CallerCase {
    const char* pszName;
    const char* pszInterfaces; // the interface list; null: a list that cannot be read
    const char* pszCaller;
    int nVerdict;
    bool bBoundToLoopback = false; // the listener's own address: 127.0.0.1, or none
};

// Found by GoogleTest through the argument's type; without it a failure would print the raw bytes
// of the structure.
void PrintTo(const CallerCase& c, std::ostream* os) {
    *os << c.pszName;
}

const char kMachine[] = "up,loopback 127.0.0.1 255.0.0.0\n"
                        "up,broadcast 10.1.2.3 255.255.255.0 10.1.2.255\n";

class LocalCaller : public proxytest::ProxyTest, public testing::WithParamInterface<CallerCase> {};

TEST_P(LocalCaller, IsAdmittedOnlyFromAnInterfaceAddress) {
    const CallerCase& c = GetParam();
    // A line that does not parse stands for a list that cannot be read, which differs from a
    // readable list without interfaces.
    vxtest::ScopedInterfaceList interfaces(c.pszInterfaces ? c.pszInterfaces : "not an interface line\n");
    VPSocket* pSocket = nullptr;
    ASSERT_EQ(VPSocketFactory::CreateSocket(0, &pSocket), S_OK);
    ASSERT_EQ(pSocket->Create(), S_OK);
    if (c.bBoundToLoopback) {
        // Port 0 lets the system pick a free port; the address is what matters here.
        ASSERT_EQ(pSocket->Bind(vxtest::Loopback(0)), S_OK);
    }
    sockaddr_in caller = vxtest::Loopback(40000);
    caller.sin_addr.s_addr = inet_addr(c.pszCaller);
    WSABUF callerId{sizeof caller, reinterpret_cast<char*>(&caller)};
    // The listener's socket travels as the callback data, the last argument, which is how the
    // condition can learn the address it is bound to.
    EXPECT_EQ(AcceptLocalCallerOnly(&callerId, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    reinterpret_cast<DWORD_PTR>(pSocket)),
              c.nVerdict);
    VPSocketFactory::DestroySocket(pSocket);
}

INSTANTIATE_TEST_SUITE_P(
    AcceptLocalCallerOnly, LocalCaller,
    testing::Values(
        CallerCase{"Loopback", kMachine, "127.0.0.1", CF_ACCEPT},
        CallerCase{"OwnLanAddress", kMachine, "10.1.2.3", CF_ACCEPT},
        CallerCase{"NeighbourOnTheLan", kMachine, "10.1.2.4", CF_REJECT},
        CallerCase{"OtherLoopbackAddress", kMachine, "127.0.0.2", CF_REJECT},
        CallerCase{"EmptyList", "# no interface\n", "127.0.0.1", CF_REJECT},
        CallerCase{"ListUnreadableLoopback", nullptr, "127.0.0.1", CF_ACCEPT},
        CallerCase{"ListUnreadableOther", nullptr, "10.1.2.3", CF_REJECT},
        // Bound to 127.0.0.1: a caller from there needs no list; the rest still does.
        CallerCase{"LoopbackListenerLoopbackCaller", "# no interface\n", "127.0.0.1", CF_ACCEPT, true},
        CallerCase{"LoopbackListenerOwnLanAddress", kMachine, "10.1.2.3", CF_ACCEPT, true},
        CallerCase{"LoopbackListenerOtherLoopbackAddress", kMachine, "127.0.0.2", CF_REJECT, true},
        CallerCase{"LoopbackListenerNeighbour", kMachine, "10.1.2.4", CF_REJECT, true}),
    [](const testing::TestParamInfo<CallerCase>& info) { return std::string(info.param.pszName); });

// No listener socket is passed here, so the refusals must come from the caller's address alone.
TEST(AcceptLocalCallerOnly, CallerWithoutAnIPv4AddressIsRefused) {
    sockaddr_in caller = vxtest::Loopback(40000);
    // One byte less than a whole sockaddr_in, although the contents are a valid loopback address.
    WSABUF shortId{sizeof caller - 1, reinterpret_cast<char*>(&caller)};
    EXPECT_EQ(AcceptLocalCallerOnly(&shortId, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              CF_REJECT);
    // The length is right again, so the family is the sole reason for the refusal.
    caller.sin_family = 23; // AF_INET6's number
    WSABUF otherFamily{sizeof caller, reinterpret_cast<char*>(&caller)};
    EXPECT_EQ(AcceptLocalCallerOnly(&otherFamily, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              CF_REJECT);
    EXPECT_EQ(AcceptLocalCallerOnly(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              CF_REJECT);
}

} // namespace
