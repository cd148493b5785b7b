// CChunkedMemoryStream (as the counted CMemoryIStream), where bodies wait while their size is unknown: a
// 1 MB body written and read back in the pieces of a TCP segment (1460
// bytes) and of a block (32 KiB).
#include "runtime/MemoryIStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kBodySize = 1 << 20;

// Each iteration builds and releases its own stream, so the time covers allocating the blocks as
// well as copying into them.
void BM_ChunkedStreamWrite(benchmark::State& state) {
    const size_t piece = static_cast<size_t>(state.range(0));
    const std::vector<BYTE> data(piece, 'x');
    for (auto _ : state) {
        CMemoryIStream* stream = new CMemoryIStream;
        ULONG written = 0;
        // The last piece is cut to what is left: with 1460 bytes, 718 full writes reach 1048280
        // and the 719th carries 296. With 32768 bytes the body is exactly 32 writes.
        for (size_t at = 0; at < kBodySize; at += piece)
            stream->Write(data.data(), static_cast<ULONG>(std::min(piece, kBodySize - at)), &written);
        benchmark::DoNotOptimize(stream->AllocatedBlocks());
        stream->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_ChunkedStreamWrite)->ArgName("piece")->Arg(1460)->Arg(32768)->Unit(benchmark::kMicrosecond);

void BM_ChunkedStreamRead(benchmark::State& state) {
    const size_t piece = static_cast<size_t>(state.range(0));
    // One buffer serves twice: it is the source of the single fill below, then the target of every
    // timed read, which is why its contents are not compared.
    std::vector<BYTE> buffer(kBodySize, 'x');
    CMemoryIStream* stream = new CMemoryIStream;
    ULONG done = 0;
    stream->Write(buffer.data(), static_cast<ULONG>(kBodySize), &done);
    for (auto _ : state) {
        // Without the rewind each iteration after the first would start at the end of the body and
        // read nothing.
        stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        size_t total = 0;
        // The final short piece counts only if its read still returns S_OK; the end shows as
        // another status or as zero bytes.
        while (stream->Read(buffer.data(), static_cast<ULONG>(piece), &done) == S_OK && done)
            total += done;
        if (total != kBodySize) {
            state.SkipWithError("the stream did not give the body back");
            break;
        }
    }
    stream->Release();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_ChunkedStreamRead)->ArgName("piece")->Arg(1460)->Arg(32768)->Unit(benchmark::kMicrosecond);

} // namespace
