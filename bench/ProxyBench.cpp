// The local proxy end to end: a mail client's connection on a mapped port of a
// running connection manager, relayed through a logged-in link to the
// reference accelerator server (bin/vxaccel, spawned for each run). Each
// connection is accepted, opens its channel (on the link that is up, the
// logged-in fast path), sends its first command and one more, which the
// server echoes before it closes the channel as a mail server ends its
// session, and closes.
#include "client/proxy/VP_ConnectionManager.h"
#include "client/proxy/tests/MailTestSupport.h"
#include "client/proxy/tests/ProxyTestSupport.h"
#include "comm/VPSocketStartup.h"
#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_eventually.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr char kHostLine[] = "HOST: mail.example: 110; QF = 100\r\n";
constexpr char kCommand[] = "QUIT\r\n";

std::string ServerConfig() {
    return "pop3_default_mode = ECHO " + std::to_string(sizeof kHostLine - 1 + sizeof kCommand - 1) +
           "\nauthenticate = yes\n[account bench]\npassword = bench\n";
}

// A running proxy with one POP3 mapping, logged in once before the runs.
class RunningProxy {
public:
    RunningProxy() : m_Server(ServerConfig()) {
        if (m_Server.Port() == 0 || !VPSocketStartup(2, 2, FALSE))
            return;
        proxytest::SetAccount("bench", "bench");
        proxytest::SetClientString("MAILSettings", "Server", "127.0.0.1");
        proxytest::SetClientDword("MAILSettings", "POP3ServerPort", m_Server.Pop3Port());
        proxytest::SetClientDword("MAILSettings", "QF", 100);
        m_nPort = proxytest::FreePort();
        proxytest::SetMapping("POP3", std::to_string(m_nPort), "mail.example;110;");
        m_Manager.m_bAuthenticate = TRUE;
        m_bReady = m_Manager.LoadListeners(FALSE) == S_OK && m_Manager.Start() == S_OK &&
                   proxytest::WaitListening(m_Manager, m_nPort) && Session();
    }
    ~RunningProxy() { m_Manager.Stop(); }

    bool Ready() const { return m_bReady; }
    size_t LiveWorkers() { return m_Manager.GetConnectionCount(); }
    bool WaitForNoWorker() {
        return vxtest::Eventually([this] { return m_Manager.GetConnectionCount() == 0; });
    }

    // One mail client's connection: its first command, one echo, its close.
    bool Session() {
        vxtest::ScopedSocket client = proxytest::Connect(m_nPort);
        if (proxytest::RecvLine(client) != kHostLine)
            return false;
        send(client, kCommand, sizeof kCommand - 1, 0);
        return proxytest::RecvLine(client) == kCommand;
    }

private:
    vxtest::AccelServer m_Server;
    VP_ConnectionManager m_Manager{nullptr, proxytest::CreatePOP3Relay, nullptr};
    USHORT m_nPort = 0;
    bool m_bReady = false;
};

// What a client waits for; the workers finish behind it. live_workers: the
// workers still in the manager's list after each connection (those in their
// clean-up), on average.
void BM_RelayedConnection(benchmark::State& state) {
    RunningProxy proxy;
    if (!proxy.Ready()) {
        state.SkipWithError("no proxy logged in to the server");
        return;
    }
    double live = 0;
    for (auto _ : state) {
        if (!proxy.Session()) {
            state.SkipWithError("the relay did not answer");
            break;
        }
        live += static_cast<double>(proxy.LiveWorkers());
    }
    state.counters["live_workers"] = benchmark::Counter(live, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayedConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same, up to the end of the connection's worker: accept to the removal
// from the manager's list, with the clean-up's pauses.
void BM_RelayedConnectionLifetime(benchmark::State& state) {
    RunningProxy proxy;
    if (!proxy.Ready()) {
        state.SkipWithError("no proxy logged in to the server");
        return;
    }
    for (auto _ : state) {
        if (!proxy.Session() || !proxy.WaitForNoWorker()) {
            state.SkipWithError("the relay did not answer or its worker did not end");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayedConnectionLifetime)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
