// What a channel costs in memory when its link stalls: a peer accepts the
// link, logs the client in and then never reads again. A writer thread offers
// a body in pieces; once it has finished, or has made no progress for a
// while, the process's resident memory is compared with what it was before
// the first write. `accepted_MiB` is what Write took, `rss_MiB` the growth of
// resident memory. The writer is then stopped through the stop event it gave
// Connect, and the link taken down.
#include "comm/ServerConnection.h"
#include "comm/VPSocketStartup.h"
#include "comm/tests/LinkPeer.h"

#include <platform/kernel.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kProgressWait = 500ms; // no progress for this long: the writer is held
constexpr auto kWriterEndWait = 30s;

// The process's resident memory, after giving freed heap memory back, so
// that what an earlier run left does not hide this run's growth.
double ResidentMiB() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A persistent link logged in to a peer that reads nothing after the login.
class StalledLink {
public:
    StalledLink() : m_hStop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~StalledLink() {
        if (m_pEndPoint)
            m_Connection.ReleaseEndPoint(m_pEndPoint);
        m_Connection.Disconnect();
        CloseHandle(m_hStop);
    }

    bool Open() {
        CSocketAddress server;
        if (!m_hStop || !VPSocketStartup(2, 2, FALSE) ||
            server.SetAddr("127.0.0.1", m_Listener.Port(), FALSE) != S_OK)
            return false;
        auto connect = std::async(std::launch::async, [&] {
            return m_Connection.Connect(server, &m_Local, TRUE, "bench", "bench", FALSE, m_hStop,
                                        &m_pEndPoint);
        });
        m_pPeer = m_Listener.Accept();
        if (m_pPeer && m_pPeer->ReadPacket())
            m_pPeer->Write(linkpeer::MakeAuthReply(1));
        return connect.wait_for(linkpeer::kWait) == std::future_status::ready &&
               connect.get() == VP_S_LOGGEDIN;
    }

    CSyncEndPoint* Channel() const { return m_pEndPoint; }
    HANDLE StopEvent() const { return m_hStop; }

private:
    linkpeer::Listener m_Listener;
    std::unique_ptr<linkpeer::Link> m_pPeer;
    CServerConnection m_Connection{TRUE};
    CSocketAddress m_Local;
    CSyncEndPoint* m_pEndPoint = nullptr;
    HANDLE m_hStop;
};

void BM_StalledLinkMemory(benchmark::State& state) {
    const size_t offered = static_cast<size_t>(state.range(0));
    const size_t piece = static_cast<size_t>(state.range(1));
    double accepted = 0;
    double grown = 0;
    for (auto _ : state) {
        StalledLink link;
        if (!link.Open()) {
            state.SkipWithError("no logged-in link to the peer");
            break;
        }
        const double before = ResidentMiB();
        std::atomic<size_t> taken = 0;
        std::atomic<bool> done = false;
        std::thread writer([&] {
            const std::vector<char> data(piece, 'w');
            for (size_t at = 0; at < offered; at += piece) {
                ULONG written = 0;
                const HRESULT hr = link.Channel()->Write(data.data(), static_cast<ULONG>(piece), &written);
                taken += written;
                if (hr != S_OK)
                    break;
            }
            done = true;
        });
        size_t seen = 0;
        auto lastProgress = std::chrono::steady_clock::now();
        while (!done && std::chrono::steady_clock::now() - lastProgress < kProgressWait) {
            std::this_thread::sleep_for(20ms);
            if (taken != seen) {
                seen = taken;
                lastProgress = std::chrono::steady_clock::now();
            }
        }
        grown = ResidentMiB() - before;
        accepted = static_cast<double>(taken) / (1 << 20);
        SetEvent(link.StopEvent());
        const auto deadline = std::chrono::steady_clock::now() + kWriterEndWait;
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        if (!done) {
            // A writer that nothing releases still uses the link: leave.
            std::fprintf(stderr, "vxbench: the writer was not released by its stop event\n");
            std::quick_exit(3);
        }
        writer.join();
    }
    state.counters["offered_MiB"] = static_cast<double>(offered) / (1 << 20);
    state.counters["accepted_MiB"] = accepted;
    state.counters["rss_MiB"] = grown;
}
BENCHMARK(BM_StalledLinkMemory)
    ->ArgNames({"bytes", "piece"})
    ->Args({1 << 20, 1460})
    ->Args({4 << 20, 1460})
    ->Args({16 << 20, 65536})
    ->Args({128 << 20, 65536})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
