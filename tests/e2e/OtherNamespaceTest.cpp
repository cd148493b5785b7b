// Callers from another machine, played by a second network namespace on a
// veth pair: the local proxy serves the programs of its own machine only.

#include "client/proxy/AcceptLocalCallerOnly.h"
#include "comm/VPSocketFactory.h"
#include "comm/VPSocketStartup.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_curl.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_free_port.h"
#include "tests/support/vxtest_netns_pair.h"
#include "tests/support/vxtest_nginx_origin.h"
#include "tests/support/vxtest_proxy_host.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

using vxtest::NetnsPair;

// vxproxy runs in A. A caller in B reaches A's own address over the wire
// (nginx in A, on every address, shows it) but not the proxy, which listens
// on A's loopback; a caller in A is served.
TEST(OtherNamespace, ACallerFromThereIsRefusedWhileALocalCallerIsServed) {
    NetnsPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << pair.Problem();
    vxtest::NginxOrigin origin("0.0.0.0", pair.Exec(NetnsPair::kA));
    ASSERT_NE(origin.Port(), 0) << origin.Problem();
    vxtest::ProxyHost proxy({"--direct", "--log"}, pair.Exec(NetnsPair::kA));
    ASSERT_NE(proxy.Port(), 0) << proxy.Problem();
    origin.WriteFile("/page.html", "page");
    const std::string inA = std::string(pair.Address(NetnsPair::kA)) + ":";

    const vxtest::CurlResult wire = vxtest::RunCurl(
        "http://" + inA + std::to_string(origin.Port()) + "/page.html", "", {}, pair.Exec(NetnsPair::kB));
    ASSERT_EQ(wire.status, 0) << "B does not reach A at all: " << wire.error;
    ASSERT_EQ(wire.body, "page");

    const vxtest::CurlResult fromB =
        vxtest::RunCurl("http://" + origin.Authority() + "/page.html", inA + std::to_string(proxy.Port()), {},
                        pair.Exec(NetnsPair::kB));
    EXPECT_NE(fromB.status, 0);
    EXPECT_EQ(fromB.body, "");

    const vxtest::CurlResult local = vxtest::RunCurl("http://" + origin.Authority() + "/page.html",
                                                     proxy.Authority(), {}, pair.Exec(NetnsPair::kA));
    EXPECT_EQ(local.status, 0) << local.error << proxy.ErrorOutput();
    EXPECT_EQ(local.body, "page");
    EXPECT_TRUE(proxy.WaitForNotice("ended http"));
    EXPECT_EQ(proxy.Notices(), (std::vector<std::string>{"started http", "ended http"}));
}

// The accept check itself, on a listener of the any-address in A, where the
// binding alone would let B in: B's caller is refused, a caller of A's own
// wire address is served. The test runs itself again inside A.
constexpr const char* kPeerNamespace = "VX_E2E_PEER_NETNS";
constexpr const char* kOwnAddress = "VX_E2E_OWN_ADDRESS";

constexpr char kServed[] = "HTTP/1.0 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nserved\n";

// A listener of the any-address whose callers go through the check; an
// admitted one is answered with a small response.
struct CheckedListener {
    VPSocket* pSocket = nullptr;
    USHORT nPort = 0;

    // Inside A's fresh namespace nothing else takes the port.
    HRESULT Open() {
        nPort = vxtest::FreeLoopbackPort();
        CSocketAddress any;
        any.SetAddr(htonl(INADDR_ANY), nPort);
        HRESULT hr = VPSocketFactory::CreateSocket(0, &pSocket);
        if (SUCCEEDED(hr))
            hr = pSocket->Bind(any);
        if (SUCCEEDED(hr))
            hr = pSocket->Listen(5);
        if (SUCCEEDED(hr))
            hr = pSocket->EventSelect(FD_ACCEPT);
        return hr;
    }
    // Takes the next caller: whether it was admitted (and answered).
    bool AcceptNext() {
        LONG lEvents = 0;
        if (FAILED(pSocket->WaitForEvents(&lEvents, static_cast<DWORD>(vxtest::kPatience.count()))))
            return false;
        VPSocket* pCaller = nullptr;
        VPSocketFactory::CreateSocket(0, &pCaller);
        const bool bAdmitted =
            SUCCEEDED(pSocket->Accept(pCaller, AcceptLocalCallerOnly, reinterpret_cast<DWORD_PTR>(pSocket)));
        if (bAdmitted) {
            DWORD dwCount = sizeof kServed - 1;
            pCaller->Send(kServed, &dwCount, 0);
            pCaller->Shutdown(5000, SD_SEND);
        }
        VPSocketFactory::DestroySocket(pCaller);
        return bAdmitted;
    }
    ~CheckedListener() { VPSocketFactory::DestroySocket(pSocket); }
};

void AcceptCheckInsideA(const std::string& peer, const std::string& ownAddress) {
    ASSERT_TRUE(VPSocketStartup(2, 2, FALSE));
    CheckedListener listener;
    ASSERT_EQ(listener.Open(), S_OK);
    std::vector<bool> admitted;
    std::thread server([&] {
        for (int caller = 0; caller < 2; ++caller)
            admitted.push_back(listener.AcceptNext());
    });
    const std::string url = "http://" + ownAddress + ":" + std::to_string(listener.nPort) + "/";

    const vxtest::CurlResult fromB =
        vxtest::RunCurl(url, "", {}, {vxtest::FindProgram("ip"), "netns", "exec", peer});
    const vxtest::CurlResult own = vxtest::RunCurl(url);
    server.join();
    EXPECT_EQ(admitted, (std::vector<bool>{false, true}));
    EXPECT_NE(fromB.status, 0);
    EXPECT_EQ(fromB.body, "");
    EXPECT_EQ(own.status, 0) << own.error;
    EXPECT_EQ(own.body, "served\n");
}

TEST(OtherNamespace, TheAcceptCheckRefusesACallerFromThereOnTheAnyAddress) {
    if (const char* peer = std::getenv(kPeerNamespace)) {
        AcceptCheckInsideA(peer, std::getenv(kOwnAddress));
        return;
    }
    NetnsPair pair;
    if (!pair.Ready())
        GTEST_SKIP() << pair.Problem();
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::vector<std::string> command = pair.Exec(NetnsPair::kA);
    command.insert(command.end(),
                   {self, std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
    const vxtest::ProgramResult inside =
        vxtest::RunProgram(command, {{},
                                     {std::string(kPeerNamespace) + "=" + pair.Name(NetnsPair::kB),
                                      std::string(kOwnAddress) + "=" + pair.Address(NetnsPair::kA)}});
    EXPECT_EQ(inside.status, 0) << inside.out << inside.err;
    EXPECT_NE(inside.out.find("[  PASSED  ] 1 test"), std::string::npos) << inside.out;
}

} // namespace
