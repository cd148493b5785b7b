// Channels end to end: a server connection logged in to the reference
// accelerator server (bin/vxaccel, spawned for each run) on loopback. Bodies
// echoed on one channel, and batches of channels opened and closed.
#include "runtime/ScramblePassword.h"
#include "comm/ServerConnection.h"
#include "comm/VPSocketStartup.h"
#include "tests/support/vxtest_accel_server.h"

#include <platform/kernel.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMs = 20000;
constexpr int kChannelBatch = 100;

// A server and a persistent link logged in to it.
class ServerLink {
public:
    ServerLink() : m_Server("authenticate = yes\n[account bench]\npassword = bench\n") {
        m_bReady = m_Server.Port() != 0 && VPSocketStartup(2, 2, FALSE) &&
                   m_Address.SetAddr("127.0.0.1", m_Server.Port(), FALSE) == S_OK;
    }

    // A new channel, or nullptr.
    CSyncEndPoint* Open() {
        CSyncEndPoint* pEndPoint = nullptr;
        if (!m_bReady || m_Connection.Connect(m_Address, &m_Local, TRUE, "bench",
                                              ScramblePassword("bench", SCRAMBLE_DEFAULT_KEY), FALSE, nullptr,
                                              &pEndPoint) != VP_S_LOGGEDIN)
            return nullptr;
        return pEndPoint;
    }
    void Release(CSyncEndPoint* pEndPoint) { m_Connection.ReleaseEndPoint(pEndPoint); }

private:
    vxtest::AccelServer m_Server;
    CSocketAddress m_Address;
    CSocketAddress m_Local;
    CServerConnection m_Connection{TRUE};
    bool m_bReady = false;
};

bool WriteAll(CSyncEndPoint* pEndPoint, const std::string& data) {
    ULONG written = 0;
    return pEndPoint->Write(data.data(), static_cast<ULONG>(data.size()), &written) == S_OK;
}

// Reads until cb bytes came; false when the channel closed or stalled first.
bool ReadCount(CSyncEndPoint* pEndPoint, size_t cb, std::vector<char>& buffer) {
    size_t received = 0;
    for (;;) {
        ULONG n = 0;
        while (pEndPoint->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &n) == S_OK && n)
            received += n;
        if (received >= cb)
            return received == cb;
        if (WaitForSingleObject(pEndPoint->GetDataEvent(), kWaitMs) != WAIT_OBJECT_0)
            return false;
    }
}

// One body out and back on a channel in ECHO mode.
void BM_ChannelEcho(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    ServerLink link;
    CSyncEndPoint* pEndPoint = link.Open();
    if (!pEndPoint || !WriteAll(pEndPoint, "ECHO\n")) {
        state.SkipWithError("no channel to the server");
        if (pEndPoint)
            link.Release(pEndPoint);
        return;
    }
    const std::string body(size, 'e');
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        if (!WriteAll(pEndPoint, body) || !ReadCount(pEndPoint, size, buffer)) {
            state.SkipWithError("the echo did not come back");
            break;
        }
    }
    link.Release(pEndPoint);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size * 2));
}
BENCHMARK(BM_ChannelEcho)
    ->ArgName("bytes")
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A batch of channels opened on the link, each asking for an immediate close,
// and all waited for: the set-up and tear-down cost per channel.
void BM_ChannelOpenClose(benchmark::State& state) {
    ServerLink link;
    std::vector<CSyncEndPoint*> channels;
    for (auto _ : state) {
        bool bFailed = false;
        for (int i = 0; i < kChannelBatch && !bFailed; ++i) {
            CSyncEndPoint* pEndPoint = link.Open();
            if (pEndPoint)
                channels.push_back(pEndPoint);
            bFailed = !pEndPoint || !WriteAll(pEndPoint, "ECHO 0\n");
        }
        for (CSyncEndPoint* pEndPoint : channels) {
            bFailed = bFailed || WaitForSingleObject(pEndPoint->GetCloseEvent(), kWaitMs) != WAIT_OBJECT_0;
            link.Release(pEndPoint);
        }
        channels.clear();
        if (bFailed) {
            state.SkipWithError("a channel was not opened and closed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kChannelBatch);
}
BENCHMARK(BM_ChannelOpenClose)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
