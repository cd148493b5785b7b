// A channel framing a 1 MB body into packets of at most EP_MAX_BODY body
// bytes, written in TCP-segment and block-sized pieces, into a link that
// takes each packet and drops it: the cost of the framing alone. Without
// deferred flush every write sends its partly filled packet; with it, the
// packets fill up.
#include "comm/EndPointRegistry.h"
#include "comm/SyncEndPoint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kBodySize = 1 << 20;
constexpr DWORD kPacketRequest = 65536; // what the server connection asks for

// A link that is up and consumes every packet.
class DroppingLink : public CEndPointRegistry {
public:
    DroppingLink() { SetConnected(); }
    ~DroppingLink() override { CloseAllEndPoints(0, S_OK); }

    HRESULT Send(DWORD, CAdvBuf, DWORD cbSize, DWORD) override {
        ++m_nPackets;
        m_cbSent += cbSize;
        return S_OK;
    }

    size_t m_nPackets = 0;
    size_t m_cbSent = 0;
};

void BM_ChannelFraming(benchmark::State& state) {
    const size_t piece = static_cast<size_t>(state.range(0));
    const std::vector<BYTE> data(piece, 'x');
    DroppingLink link;
    for (auto _ : state) {
        CSyncEndPoint* pEndPoint = new CSyncEndPoint(kPacketRequest, &link);
        pEndPoint->SetDeferredFlush(static_cast<BOOL>(state.range(1)));
        if (pEndPoint->Register() != S_OK) {
            pEndPoint->Release();
            state.SkipWithError("the channel was not registered");
            break;
        }
        ULONG written = 0;
        for (size_t at = 0; at < kBodySize; at += piece)
            pEndPoint->Write(data.data(), static_cast<ULONG>(std::min(piece, kBodySize - at)), &written);
        pEndPoint->Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
    state.counters["packets"] =
        benchmark::Counter(static_cast<double>(link.m_nPackets), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ChannelFraming)
    ->ArgNames({"piece", "deferred"})
    ->ArgsProduct({{1460, 32768, kBodySize}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
