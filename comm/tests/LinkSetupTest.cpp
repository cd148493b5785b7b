#include "comm/tests/SocketTestSupport.h"

#include "comm/CommErrors.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_interfaces.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>

using namespace commtest;

namespace {

constexpr const char* kLoopback = "up,loopback 127.0.0.1 255.0.0.0\n";
// A dial-up link whose address the loopback interface also answers.
constexpr const char* kDialUp = "up,pointtopoint 127.0.0.2 255.255.255.255\n";
constexpr const char* kLan = "up,broadcast,multicast 192.168.7.20 255.255.255.0 192.168.7.255\n";

struct LinkResult {
    HRESULT hr;
    CSocketAddress local;
    // The address the listener saw the connection come from (host order).
    ULONG ulCaller = 0;
    BOOL bSocketLeftOpen = FALSE;
};

// CreateConnectedWithInterfaceEnum towards remote, with the given interface
// list and local address; takes the connection on listener when one is made.
LinkResult Connect(const std::string& interfaces, const CSocketAddress& remote, SOCKET listener,
                   CSocketAddress local = CSocketAddress()) {
    vxtest::ScopedInterfaceList list(interfaces);
    SocketPtr socket = NewSocket();
    const HRESULT hr = socket->CreateConnectedWithInterfaceEnum(remote, &local, nullptr, 0);
    LinkResult result{hr, local};
    if (SUCCEEDED(result.hr) && listener != INVALID_SOCKET) {
        sockaddr_in caller{};
        int nLength = sizeof caller;
        vxtest::ScopedSocket accepted(accept(listener, reinterpret_cast<sockaddr*>(&caller), &nLength));
        result.ulCaller = ntohl(caller.sin_addr.s_addr);
    }
    result.bSocketLeftOpen = socket->IsCreated();
    return result;
}

// Leaves the process-wide LAN-success flag clear: an attempt over the local
// network that fails clears it, whether it was set or not.
void ForgetLanSuccess() {
    EXPECT_TRUE(
        FAILED(Connect(std::string(kLoopback) + kLan, LoopbackAddress(ClosedPort()), INVALID_SOCKET).hr));
}

class LinkSetupTest : public CommSocketTest {
protected:
    void SetUp() override {
        CommSocketTest::SetUp();
        m_listener = vxtest::MakeListener(m_nPort);
        ForgetLanSuccess();
    }
    CSocketAddress Server() const { return LoopbackAddress(m_nPort); }

    vxtest::ScopedSocket m_listener;
    USHORT m_nPort = 0;
};

} // namespace

TEST_F(LinkSetupTest, DialUpInterfaceIsTriedFirstAndKept) {
    const LinkResult result = Connect(std::string(kLoopback) + kDialUp + kLan, Server(), m_listener);
    ASSERT_EQ(result.hr, S_OK);
    EXPECT_EQ(ntohl(result.local.GetAddress()), 0x7F000002u);
    EXPECT_EQ(result.ulCaller, 0x7F000002u);

    // The caller's record now starts from the interface that worked.
    const LinkResult again = Connect(kLoopback, Server(), m_listener, result.local);
    ASSERT_EQ(again.hr, S_OK);
    EXPECT_EQ(again.ulCaller, 0x7F000002u);
}

TEST_F(LinkSetupTest, LanIsTriedWhenThereIsAnotherInterfaceAndRememberedAfterwards) {
    const LinkResult lan = Connect(std::string(kLoopback) + kLan, Server(), m_listener);
    ASSERT_EQ(lan.hr, S_OK);
    EXPECT_EQ(lan.local.GetAddress(), INADDR_ANY);
    EXPECT_EQ(lan.local.GetPort(), 0);
    EXPECT_EQ(lan.ulCaller, 0x7F000001u);

    // From now on the local network comes first, before the dial-up link.
    const LinkResult first = Connect(std::string(kLoopback) + kDialUp + kLan, Server(), m_listener);
    ASSERT_EQ(first.hr, S_OK);
    EXPECT_EQ(first.ulCaller, 0x7F000001u);
}

TEST_F(LinkSetupTest, FailedLanFirstIsForgottenAndNotTriedTwice) {
    ASSERT_EQ(Connect(std::string(kLoopback) + kLan, Server(), m_listener).hr, S_OK);

    // Unreachable server: the local network (first, by the flag), then the
    // dial-up link fail, and the dial-up failure is the result.
    const LinkResult failed =
        Connect(std::string(kLoopback) + kDialUp + kLan, LoopbackAddress(ClosedPort()), INVALID_SOCKET);
    EXPECT_EQ(failed.hr, HRESULT_FROM_WSA(WSAECONNREFUSED));
    EXPECT_EQ(failed.local.GetAddress(), INADDR_ANY);
    EXPECT_FALSE(failed.bSocketLeftOpen);

    // The flag is clear again: the dial-up link comes first.
    const LinkResult next = Connect(std::string(kLoopback) + kDialUp + kLan, Server(), m_listener);
    ASSERT_EQ(next.hr, S_OK);
    EXPECT_EQ(next.ulCaller, 0x7F000002u);
}

TEST_F(LinkSetupTest, DialUpOnlyMachineNeverTriesTheLan) {
    // 2 entries - 1 dial-up - 1 loopback = 0: the dial-up failure stands.
    const LinkResult result =
        Connect(std::string(kLoopback) + kDialUp, LoopbackAddress(ClosedPort()), INVALID_SOCKET);
    EXPECT_EQ(result.hr, HRESULT_FROM_WSA(WSAECONNREFUSED));
    EXPECT_EQ(result.local.GetAddress(), INADDR_ANY);
    EXPECT_FALSE(result.bSocketLeftOpen);
}

TEST_F(LinkSetupTest, NoInterfaceToTryMeansNoNetwork) {
    EXPECT_EQ(Connect(kLoopback, Server(), m_listener).hr, VP_E_NONETWORK);
}

TEST_F(LinkSetupTest, MoreThanTenInterfacesFailTheList) {
    std::string interfaces = kLoopback;
    for (int i = 1; i <= 10; ++i)
        interfaces += "up,broadcast 10.0.0." + std::to_string(i) + " 255.255.255.0\n";
    EXPECT_EQ(Connect(interfaces, Server(), m_listener).hr, HRESULT_FROM_WSA(WSAEFAULT));
}

TEST_F(LinkSetupTest, EveryConnectPathReportsAServerThatNeverAnswersAsATimeOut) {
    vxtest::DeafListener deaf = vxtest::MakeDeafListener();
    vxtest::ScopedConnectTimeout timeout(200);
    const CSocketAddress server = LoopbackAddress(deaf.port);
    struct Case {
        const char* what;
        std::function<HRESULT(VPSocket*)> connect;
    };
    const Case cases[] = {
        {"Connect", [&](VPSocket* pSocket) { return pSocket->Connect(server, nullptr, 0); }},
        {"ConnectTo",
         [&](VPSocket* pSocket) { return pSocket->ConnectTo("127.0.0.1", deaf.port, nullptr, 0); }},
        {"through a dial-up link, then the local network",
         [&](VPSocket* pSocket) {
             vxtest::ScopedInterfaceList list(std::string(kLoopback) + kDialUp + kLan);
             CSocketAddress local;
             const HRESULT hr = pSocket->CreateConnectedWithInterfaceEnum(server, &local, nullptr, 0);
             EXPECT_EQ(local.GetAddress(), INADDR_ANY);
             EXPECT_FALSE(pSocket->IsCreated());
             return hr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SocketPtr socket = NewSocket();
        auto connecting = std::async(std::launch::async, [&] { return c.connect(socket.get()); });
        if (connecting.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
            ADD_FAILURE() << "the connect did not end by its time-out";
            std::abort(); // the socket is still in use by the stuck call
        }
        EXPECT_EQ(connecting.get(), HRESULT_FROM_WSA(WSAETIMEDOUT));
        EXPECT_FALSE(socket->IsConnected());
    }
}

TEST_F(LinkSetupTest, MissingLocalAddressIsAFailure) {
    SocketPtr socket = NewSocket();
    EXPECT_EQ(socket->CreateConnectedWithInterfaceEnum(Server(), nullptr, nullptr, 0), E_FAIL);
}

// The machine's real interfaces, in a network namespace of the test's own:
// with the loopback alone there is no network; with a veth pair the local
// network is tried and reached.
namespace {

constexpr const char* kInsideNamespace = "VX_TEST_IN_NETNS";

// Runs the calling test again inside a new network namespace; false when
// this machine cannot make one (not root, no unshare).
bool RerunInNetworkNamespace(std::string& reason) {
    if (geteuid() != 0) {
        reason = "making a network namespace needs root";
        return false;
    }
    if (vxtest::RunProgram({"unshare", "-n", "true"}).status != 0) {
        reason = "unshare -n is not available here";
        return false;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        reason = "cannot find the test program";
        return false;
    }
    self[n] = '\0';
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const vxtest::ProgramResult inside =
        vxtest::RunProgram({"unshare", "-n", self,
                            std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                           {{}, {std::string(kInsideNamespace) + "=1"}});
    EXPECT_EQ(inside.status, 0) << inside.out << inside.err;
    return true;
}

bool RunShell(const char* command) {
    return vxtest::RunProgram({"sh", "-c", command}).status == 0;
}

} // namespace

TEST_F(CommSocketTest, RealInterfacesGiveNoNetworkThenTheLanPath) {
    if (!std::getenv(kInsideNamespace)) {
        std::string reason;
        if (!RerunInNetworkNamespace(reason))
            GTEST_SKIP() << reason;
        return;
    }
    CSocketAddress local;
    {
        // The loopback alone: nothing to try.
        ASSERT_TRUE(RunShell("ip link set lo up"));
        SocketPtr socket = NewSocket();
        CSocketAddress remote;
        remote.SetAddr("127.0.0.1", 9, FALSE);
        EXPECT_EQ(socket->CreateConnectedWithInterfaceEnum(remote, &local, nullptr, 0), VP_E_NONETWORK);
    }

    ASSERT_TRUE(RunShell("ip link add vxa type veth peer name vxb && "
                         "ip addr add 10.77.0.1/24 dev vxa && ip addr add 10.77.0.2/24 dev vxb && "
                         "ip link set vxa up && ip link set vxb up"));
    vxtest::ScopedSocket listener(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = inet_addr("10.77.0.2");
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 5), 0);
    int nLength = sizeof at;
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &nLength);

    SocketPtr socket = NewSocket();
    ASSERT_EQ(socket->CreateConnectedWithInterfaceEnum(CSocketAddress(at), &local, nullptr, 0), S_OK);
    EXPECT_EQ(local.GetAddress(), INADDR_ANY);
    EXPECT_TRUE(socket->IsConnected());
    sockaddr_in caller{};
    nLength = sizeof caller;
    vxtest::ScopedSocket accepted(accept(listener, reinterpret_cast<sockaddr*>(&caller), &nLength));
    ASSERT_NE(accepted.get(), INVALID_SOCKET);
    EXPECT_EQ(ntohl(caller.sin_addr.s_addr) & 0xFFFFFF00u, 0x0A4D0000u);
}
