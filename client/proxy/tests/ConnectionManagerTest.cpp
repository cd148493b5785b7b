// The connection manager with real listeners on loopback: which mappings make
// listeners, what reaches a caller, what is reported, and how it stops.

#include "client/proxy/StatusNotice.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "client/proxy/tests/ProxyTestSupport.h"
#include "comm/CommErrors.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_trace.h"

#include <platform/ole_exception.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

namespace {

using proxytest::Connect;
using proxytest::FreePort;
using proxytest::RecvLine;
using proxytest::SetMapping;
using proxytest::StatusReceiver;
using proxytest::TargetConnection;
using proxytest::WaitGone;
using proxytest::WaitListening;
using vxtest::Eventually;

// The code reported for a mapping whose port or target cannot be used.
constexpr HRESULT kBadMapping = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// Searches the error lines of the trace for a part of the text, so tests need not repeat whole
// messages.
bool LogHas(const vxtest::ScopedTrace& trace, const std::string& text) {
    const auto lines = trace.Texts("error");
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Each test gets a manager of its own with factories that make test connections for all three
// protocols. The manager is declared last and so destroyed first, while the receiver and the trace
// can still take what it reports.
class ConnectionManagerTest : public proxytest::ProxyTest {
protected:
    // Also covers a test that left early through a failed ASSERT, when its listeners and workers
    // may still be running.
    void TearDown() override { m_Manager.Stop(); }

    // Returns void because ASSERT macros need it. A failure here ends the helper, not the test
    // that called it.
    void LoadAndStart(BOOL bHTTPEnabled) {
        ASSERT_EQ(m_Manager.LoadListeners(bHTTPEnabled), S_OK);
        ASSERT_EQ(m_Manager.Start(), S_OK);
    }

    std::vector<VP_ListenerInfo> Listeners() { return m_Manager.GetListeners(); }

    // A POP3 mapping of a free port to mail.example:110.
    static USHORT MapPOP3() {
        const USHORT nPort = FreePort();
        SetMapping("POP3", std::to_string(nPort), "mail.example;110;");
        return nPort;
    }
    // Start returning is not enough, since the manager thread opens the ports; the wait makes a
    // following Connect meet an open listener.
    void StartListening(USHORT nPort) {
        LoadAndStart(FALSE);
        ASSERT_TRUE(WaitListening(m_Manager, nPort));
    }

    StatusReceiver m_Receiver;
    vxtest::ScopedTrace m_Trace{"link"};
    VP_ConnectionManager m_Manager{proxytest::CreateTargetConnection, proxytest::CreateTargetConnection,
                                   proxytest::CreateTargetConnection};
};

TEST_F(ConnectionManagerTest, MailCallerReachesItsListenerWithTheMappedTarget) {
    const USHORT nPort = MapPOP3();
    StartListening(nPort);

    auto client = Connect(nPort);
    // The test connection sends its target as the first line, which shows that the mapping's host
    // and port reached the connection.
    EXPECT_EQ(RecvLine(client), "mail.example:110\r\n");
    ASSERT_EQ(Listeners().size(), 1u);
    EXPECT_EQ(Listeners()[0].nType, LT_POP3);
}

// Four mappings are bad in different ways: no second separator, a name that is no number, port 0,
// and 70000, which is beyond 65535. The good one must still get its listener.
TEST_F(ConnectionManagerTest, MappingsThatCannotBeUsedAreReportedAndMakeNoListener) {
    const USHORT nGood = FreePort();
    const USHORT nNoSecondSeparator = FreePort();
    SetMapping("POP3", std::to_string(nGood), "mail.example;110;");
    SetMapping("POP3", std::to_string(nNoSecondSeparator), "mail.example;110");
    SetMapping("POP3", "pop", "mail.example;110;");
    SetMapping("POP3", "0", "mail.example;110;");
    SetMapping("POP3", "70000", "mail.example;110;");
    // Values of other types are no mappings at all.
    proxytest::SetMappingValue("POP3", std::to_string(FreePort()), REG_DWORD, std::string(4, '\0'));
    LoadAndStart(FALSE);
    ASSERT_TRUE(WaitListening(m_Manager, nGood));

    ASSERT_EQ(Listeners().size(), 1u);
    // Four notices, not five: the REG_DWORD value is passed over without a report.
    EXPECT_TRUE(m_Receiver.WaitForCount(VP_STATUS_ERROR, 4, kBadMapping));
    // Index 1 is POP3, the key that all the bad mappings stand under.
    for (const auto& notice : m_Receiver.Notices())
        EXPECT_EQ(notice.nIndex, 1);
    EXPECT_TRUE(LogHas(m_Trace, "mapping " + std::to_string(nNoSecondSeparator)));
    EXPECT_TRUE(LogHas(m_Trace, "mapping \"pop\""));
    EXPECT_TRUE(LogHas(m_Trace, "mapping \"70000\""));
}

// The same port under both keys makes one listener, not two. Its type stays POP3, but the target
// is the one from the SMTP key.
TEST_F(ConnectionManagerTest, PortInBothMailKeysKeepsTheTypeItGotFirst) {
    const USHORT nPort = FreePort();
    SetMapping("POP3", std::to_string(nPort), "pop.example;110;");
    SetMapping("SMTP", std::to_string(nPort), "smtp.example;25;");
    LoadAndStart(FALSE);
    ASSERT_TRUE(WaitListening(m_Manager, nPort));

    ASSERT_EQ(Listeners().size(), 1u);
    EXPECT_EQ(Listeners()[0].nType, LT_POP3);
    auto client = Connect(nPort);
    // The later mapping has replaced pop.example:110.
    EXPECT_EQ(RecvLine(client), "smtp.example:25\r\n");
}

// Reloads a running manager three times: acceleration off closes the port, on again opens the new
// one, and a changed port setting moves the listener.
TEST_F(ConnectionManagerTest, HttpListenerGoesWithAccelerationAndMovesWithItsPort) {
    const USHORT nFirst = FreePort();
    proxytest::SetClientDword("HTTPSettings", "ClientPort", nFirst);
    LoadAndStart(TRUE);
    ASSERT_TRUE(WaitListening(m_Manager, nFirst));
    EXPECT_EQ(Listeners()[0].nType, LT_HTTP);

    ASSERT_EQ(m_Manager.LoadListeners(FALSE), S_OK);
    EXPECT_TRUE(WaitGone(m_Manager, nFirst));

    const USHORT nSecond = FreePort();
    proxytest::SetClientDword("HTTPSettings", "ClientPort", nSecond);
    ASSERT_EQ(m_Manager.LoadListeners(TRUE), S_OK);
    ASSERT_TRUE(WaitListening(m_Manager, nSecond));
    auto client = Connect(nSecond);
    EXPECT_EQ(RecvLine(client), "127.0.0.1:0\r\n");

    // Unlike the first move, this one happens in a single reload, so the old port must close and
    // the new one open without acceleration going off between.
    proxytest::SetClientDword("HTTPSettings", "ClientPort", nFirst);
    ASSERT_EQ(m_Manager.LoadListeners(TRUE), S_OK);
    EXPECT_TRUE(WaitGone(m_Manager, nSecond));
    EXPECT_TRUE(WaitListening(m_Manager, nFirst));
}

// Asks for two listeners more than the limit: kMaxListeners + 1 mail ports and the HTTP port.
TEST_F(ConnectionManagerTest, ListenersBeyondTheWaitSetAreReportedAndLeftOut) {
    std::set<USHORT> ports;
    // A set, because FreePort may return the same port twice and the count must be of different
    // ports.
    while (ports.size() < VP_ConnectionManager::kMaxListeners + 1)
        ports.insert(FreePort());
    for (USHORT nPort : ports)
        SetMapping("POP3", std::to_string(nPort), "mail.example;110;");
    USHORT nHttp = FreePort();
    // A port shared with a mail mapping would leave one listener fewer and spoil the count of two
    // refusals.
    while (ports.count(nHttp))
        nHttp = FreePort();
    proxytest::SetClientDword("HTTPSettings", "ClientPort", nHttp);
    LoadAndStart(TRUE);

    // The HTTP port keeps its place; two mail mappings find none.
    const auto listeners = Listeners();
    EXPECT_EQ(listeners.size(), VP_ConnectionManager::kMaxListeners);
    EXPECT_EQ(std::count_if(listeners.begin(), listeners.end(),
                            [](const auto& info) { return info.nType == LT_HTTP; }),
              1);
    // One notice for each mapping left out.
    EXPECT_TRUE(m_Receiver.WaitForCount(VP_STATUS_ERROR, 2, HRESULT_FROM_WSA(WSAEMFILE)));
    EXPECT_TRUE(LogHas(m_Trace, "listeners at most"));
    // The manager thread opened the whole wait set and serves.
    ASSERT_TRUE(WaitListening(m_Manager, nHttp));
    auto client = Connect(nHttp);
    EXPECT_EQ(RecvLine(client), "127.0.0.1:0\r\n");
}

// Stands for a factory that has run out of memory, the case in which the real mail factories
// return null.
VP_Connection* CreateNothing(VP_ConnectionManager*) {
    return nullptr;
}

TEST_F(ConnectionManagerTest, FactoryThatMakesNothingDropsTheCallerAndIsReported) {
    const USHORT nPort = FreePort();
    SetMapping("SMTP", std::to_string(nPort), "smtp.example;25;");
    m_Manager.SetFactory(2, CreateNothing);
    LoadAndStart(FALSE);
    ASSERT_TRUE(WaitListening(m_Manager, nPort));

    auto refused = Connect(nPort);
    // The caller gets through to the port and is then closed without having received a byte.
    EXPECT_EQ(proxytest::RecvToClose(refused), "");
    // Index 2 is SMTP, the protocol whose factory was replaced.
    EXPECT_TRUE(m_Receiver.WaitFor(VP_STATUS_ERROR, 2, E_OUTOFMEMORY));
    EXPECT_TRUE(LogHas(m_Trace, "no connection could be made"));

    // The listener still serves once the factory makes connections again.
    m_Manager.SetFactory(2, proxytest::CreateTargetConnection);
    auto served = Connect(nPort);
    EXPECT_EQ(RecvLine(served), "smtp.example:25\r\n");
}

// Start still succeeds when a port is taken; the failure arrives as a notice and the listener
// stays in the list.
TEST_F(ConnectionManagerTest, PortThatCannotBeBoundIsReportedAndTriedAgainAtTheNextReload) {
    USHORT nPort = 0;
    // Another socket listens first, and nPort receives the port it was given.
    vxtest::ScopedSocket occupant = vxtest::MakeListener(nPort);
    SetMapping("POP3", std::to_string(nPort), "mail.example;110;");
    LoadAndStart(FALSE);

    EXPECT_TRUE(m_Receiver.WaitFor(VP_STATUS_ERROR, 1, HRESULT_FROM_WSA(WSAEADDRINUSE)));
    EXPECT_TRUE(LogHas(m_Trace, "port " + std::to_string(nPort) + " cannot listen"));
    ASSERT_EQ(Listeners().size(), 1u);
    // Listed but not open, which lets the next reload try it again.
    EXPECT_FALSE(Listeners()[0].bListening);

    // Frees the port; the reload below has the same mapping, so what changes is that binding can
    // now succeed.
    occupant.Reset();
    ASSERT_EQ(m_Manager.LoadListeners(FALSE), S_OK);
    ASSERT_TRUE(WaitListening(m_Manager, nPort));
    auto client = Connect(nPort);
    EXPECT_EQ(RecvLine(client), "mail.example:110\r\n");
}

// Checks the accept condition in a running manager: the refusal is logged, nothing is left behind,
// and the next local caller is served.
TEST_F(ConnectionManagerTest, CallerFromAnAddressNotOfThisMachineIsRefused) {
    const USHORT nPort = MapPOP3();
    StartListening(nPort);

    // 127.0.0.2 reaches the loopback listener but is no interface address.
    EXPECT_EQ(proxytest::RefusedCallerReceives(nPort, "127.0.0.2"), "");
    // The manager thread writes the line in its own time, so the test polls for it.
    EXPECT_TRUE(Eventually([&] { return LogHas(m_Trace, "refused a caller"); }));
    // No worker ran for it: its connection object goes without one.
    EXPECT_TRUE(Eventually([] { return TargetConnection::s_nLive == 0; }));
    EXPECT_EQ(m_Manager.GetConnectionCount(), 0u);

    auto local = Connect(nPort);
    EXPECT_EQ(RecvLine(local), "mail.example:110\r\n");
}

// The count must fall when the client leaves, without a Stop or a reload.
TEST_F(ConnectionManagerTest, ConnectionLeavesTheListWhenItsWorkerEnds) {
    const USHORT nPort = MapPOP3();
    StartListening(nPort);
    {
        auto client = Connect(nPort);
        // Once the line has arrived the worker is running, so the count of 1 below does not depend
        // on timing.
        RecvLine(client);
        EXPECT_EQ(m_Manager.GetConnectionCount(), 1u);
    }
    // Leaving the list and destroying the object are separate events, so both are awaited.
    EXPECT_TRUE(
        Eventually([&] { return m_Manager.GetConnectionCount() == 0 && TargetConnection::s_nLive == 0; }));
}

// Two connections end when asked and two do not; Stop must get rid of all four and still return
// S_OK.
TEST_F(ConnectionManagerTest, StopEndsLiveConnectionsAndTerminatesThoseThatDoNotStop) {
    const USHORT nGraceful = FreePort();
    const USHORT nStubborn = FreePort();
    SetMapping("POP3", std::to_string(nGraceful), "mail.example;110;");
    SetMapping("SMTP", std::to_string(nStubborn), "mail.example;25;");
    m_Manager.SetFactory(2, proxytest::CreateStubbornConnection);
    // Shortened so that the test does not sit out the normal wait for the stubborn pair.
    m_Manager.m_dwStopWait = 100;
    LoadAndStart(FALSE);
    ASSERT_TRUE(WaitListening(m_Manager, nGraceful));
    ASSERT_TRUE(WaitListening(m_Manager, nStubborn));

    std::vector<vxtest::ScopedSocket> clients;
    for (USHORT nPort : {nGraceful, nGraceful, nStubborn, nStubborn}) {
        clients.push_back(Connect(nPort));
        // Reading the line first makes sure each worker has started before the four are counted.
        RecvLine(clients.back());
    }
    ASSERT_EQ(m_Manager.GetConnectionCount(), 4u);

    ASSERT_EQ(m_Manager.Stop(), S_OK);
    EXPECT_EQ(m_Manager.GetConnectionCount(), 0u);
    EXPECT_TRUE(Listeners().empty());
    EXPECT_TRUE(Eventually([] { return TargetConnection::s_nLive == 0; }));
    // The sockets of terminated workers must be closed as well, or these clients would wait on an
    // open connection.
    for (auto& client : clients)
        EXPECT_EQ(proxytest::RecvToClose(client), "");
}

// Each operation that takes a protocol index must check it itself, so the table runs all of them
// over the same values.
TEST_F(ConnectionManagerTest, ProtocolIndexOfThreeOrMoreThrows) {
    const std::vector<std::function<void(BYTE)>> operations = {
        [&](BYTE i) { m_Manager.SetFactory(i, proxytest::CreateTargetConnection); },
        [&](BYTE i) { m_Manager.GetServerState(i); },
        [&](BYTE i) { m_Manager.SetServerState(i, 3); },
        [&](BYTE i) { m_Manager.IsResolved(i); },
        [&](BYTE i) { m_Manager.Resolve(i); },
        [&](BYTE i) { m_Manager.GetServerAddress(i); },
        [&](BYTE i) { m_Manager.GetLocalAddress(i); },
    };
    for (size_t op = 0; op < operations.size(); ++op) {
        // 2 is the last valid index, so a limit set one too low fails here.
        EXPECT_NO_THROW(operations[op](2)) << "operation " << op;
        // 3 is the first index refused and 255 the largest a BYTE can hold.
        for (BYTE i : {BYTE{3}, BYTE{255}}) {
            try {
                operations[op](i);
                // Reached when nothing was thrown, which would otherwise pass unnoticed.
                ADD_FAILURE() << "operation " << op << " took index " << int(i);
            } catch (COleException* pException) {
                EXPECT_EQ(pException->m_sc, E_INVALIDARG);
                // The exception is thrown as a pointer, and the catcher has to free it with
                // Delete.
                pException->Delete();
            }
        }
    }
}

// A factory that holds the manager thread until the test lets it go, as a
// thread that neither ends nor can be terminated would.
std::promise<void> g_Release;
// Shared so that more than one call of the factory can wait for the same release; once the value
// is set, later calls pass at once.
std::shared_future<void> g_Released;
// Tells the test that the manager thread has entered the factory; atomic because two threads use
// it.
std::atomic<int> g_nHeld{0};

VP_Connection* CreateAfterRelease(VP_ConnectionManager* pMgr) {
    ++g_nHeld;
    g_Released.wait();
    return proxytest::CreateTargetConnection(pMgr);
}

// Stop gives up on a thread that does not end, and a second manager thread must not run beside it.
// Start therefore refuses until the old one is gone.
TEST_F(ConnectionManagerTest, StartRefusesWhileAnAbandonedManagerThreadStillRuns) {
    g_Released = g_Release.get_future().share();
    const USHORT nPort = MapPOP3();
    m_Manager.SetFactory(1, CreateAfterRelease);
    // Both waits are short, as the held thread outlasts them in any case.
    m_Manager.m_dwStopWait = 50;
    m_Manager.m_dwTerminateWait = 50;
    StartListening(nPort);
    auto client = Connect(nPort);
    // Stop must not come before the thread is held, or it would end normally and Start would have
    // nothing to refuse.
    ASSERT_TRUE(Eventually([] { return g_nHeld == 1; }));

    // Stop reports success although the thread is still blocked in the factory.
    ASSERT_EQ(m_Manager.Stop(), S_OK);
    EXPECT_EQ(m_Manager.Start(), HRESULT_FROM_WIN32(ERROR_BUSY));

    g_Release.set_value();
    // The released thread needs a moment to finish, so Start is repeated until it is accepted.
    EXPECT_TRUE(Eventually([&] { return m_Manager.Start() == S_OK; }));
    m_Manager.SetFactory(1, proxytest::CreateTargetConnection);
    // Stop emptied the list of listeners, so the mapping has to be loaded again.
    ASSERT_EQ(m_Manager.LoadListeners(FALSE), S_OK);
    ASSERT_TRUE(WaitListening(m_Manager, nPort));
    auto next = Connect(nPort);
    EXPECT_EQ(RecvLine(next), "mail.example:110\r\n");
}

// The first caller blocks the manager thread in the factory, so the others have to fit in the
// listen queue together.
TEST_F(ConnectionManagerTest, FiftyCallersAtOnceAreAllQueuedForTheManager) {
    g_Released = g_Release.get_future().share();
    const USHORT nPort = MapPOP3();
    m_Manager.SetFactory(1, CreateAfterRelease);
    StartListening(nPort);

    // While the manager thread takes nobody, every caller waits in the
    // listen queue; a connect whose SYN the system drops gives up.
    vxtest::ScopedConnectTimeout bound(2000);
    std::vector<vxtest::ScopedSocket> clients;
    for (int i = 0; i < 50; ++i)
        clients.push_back(Connect(nPort));
    g_Release.set_value();
    // Each caller must get its line, which shows that none was lost from the queue after the
    // release.
    for (auto& client : clients)
        EXPECT_EQ(RecvLine(client), "mail.example:110\r\n");
}

} // namespace
