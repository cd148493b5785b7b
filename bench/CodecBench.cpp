// The codec engines as the system drives them: selected through the codec
// adapter's table, loaded with VPGetClassObject, and fed a body in the 4 KiB
// pieces a socket hands over.
#include "bench/BenchSupport.h"

#include "plugins/codec/tests/TestPictures.h"
#include "plugins/codec/tests/TestStreams.h"

#include "runtime/CodecAdapter.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using vxcodec::test::RecordingCompCtl;

constexpr size_t kPiece = 4096;
constexpr size_t kPageSize = 1 << 20;
constexpr int kJpegType = 4;

// Writes a body in pieces, then the end.
bool Feed(ISequentialStream* target, const std::vector<uint8_t>& body) {
    ULONG written = 0;
    for (size_t at = 0; at < body.size(); at += kPiece) {
        const ULONG n = static_cast<ULONG>(std::min(kPiece, body.size() - at));
        if (FAILED(target->Write(body.data() + at, n, &written)))
            return false;
    }
    return SUCCEEDED(target->Write(nullptr, 0, &written));
}

// Compresses as the request-body compressors do: Init with size 0, the body,
// the end; the output arrives through the owner's stream. Takes the engine
// over (none fails).
bool Compress(IVPEngine* engine, const std::vector<uint8_t>& input, int qf, std::vector<uint8_t>* out) {
    if (!engine)
        return false;
    RecordingCompCtl owner;
    VPENGINE_INITDATA init{};
    init.nQualityFactor = qf;
    init.dwMode = VPENGINE_MODE_COMPRESS;
    init.pCompCtl = &owner;
    const bool bDone = engine->Init(&init, 0, nullptr) == S_OK && Feed(engine, input);
    engine->Release();
    *out = owner.stream.Bytes();
    return bDone;
}

// The engines the codec table chooses for a page and for a JPEG picture.
IVPEngine* HtmlCompressor(CCodecAdapter& selector) {
    IVPEngine* engine = nullptr;
    VPENGINE_INITDATA init{};
    selector.SelectEngineByMimeType(nullptr, 0, nullptr, "text/html", &init, &engine);
    return engine;
}

IVPEngine* JpegCompressor(CCodecAdapter& selector) {
    IVPEngine* engine = nullptr;
    VPENGINE_INITDATA init{};
    selector.SelectEngineByType(nullptr, 0, nullptr, kJpegType, &init, &engine);
    return engine;
}

void BM_DeflateCompress(benchmark::State& state) {
    const std::vector<uint8_t> page = vxbench::HtmlBytes(kPageSize);
    CCodecAdapter selector;
    std::vector<uint8_t> body;
    for (auto _ : state) {
        state.PauseTiming();
        IVPEngine* engine = HtmlCompressor(selector);
        state.ResumeTiming();
        if (!Compress(engine, page, 0, &body)) {
            state.SkipWithError("the deflate engine did not compress");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["ratio"] = static_cast<double>(body.size()) / static_cast<double>(page.size());
}
BENCHMARK(BM_DeflateCompress)->Unit(benchmark::kMillisecond);

// The consumer takes the body at once (direct) or after its size (delayed).
void BM_DeflateDecompress(benchmark::State& state) {
    const std::vector<uint8_t> page = vxbench::HtmlBytes(kPageSize);
    CCodecAdapter adapter;
    std::vector<uint8_t> body;
    if (!Compress(HtmlCompressor(adapter), page, 0, &body)) {
        state.SkipWithError("the deflate engine did not compress");
        return;
    }
    for (auto _ : state) {
        RecordingCompCtl consumer;
        consumer.mode = static_cast<DWORD>(state.range(0));
        consumer.stream.Reserve(page.size());
        adapter.Reset();
        adapter.SetCompCtl(&consumer);
        if (!Feed(&adapter, body) || consumer.stream.Data().size() != page.size()) {
            state.SkipWithError("the adapter did not give the page back");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["ratio"] = static_cast<double>(body.size()) / static_cast<double>(page.size());
}
BENCHMARK(BM_DeflateDecompress)
    ->ArgName("mode")
    ->Arg(VPSTREAM_MODE_DIRECT)
    ->Arg(VPSTREAM_MODE_DELAYED)
    ->Unit(benchmark::kMillisecond);

// A compressed 640x480 JPEG decoded to its bitmap, then taken with ExtractBitmap.
void BM_ImageDecode(benchmark::State& state) {
    const auto picture = vxcodec::test::TestPicture(640, 480);
    const std::vector<uint8_t> jpeg = vxcodec::test::AsJpeg(picture);
    CCodecAdapter adapter;
    std::vector<uint8_t> body;
    if (!Compress(JpegCompressor(adapter), jpeg, 85, &body)) {
        state.SkipWithError("the image engine did not compress");
        return;
    }
    std::vector<BYTE> bitmap;
    for (auto _ : state) {
        RecordingCompCtl consumer;
        consumer.mode = VPSTREAM_MODE_DELAYED;
        adapter.Reset();
        adapter.SetCompCtl(&consumer);
        if (!Feed(&adapter, body) || consumer.param.dwSize == 0) {
            state.SkipWithError("the adapter did not decode the picture");
            break;
        }
        bitmap.resize(consumer.param.dwSize);
        if (adapter.ExtractBitmap(bitmap.data(), static_cast<DWORD>(bitmap.size())) != S_OK) {
            state.SkipWithError("ExtractBitmap failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    state.counters["ratio"] = static_cast<double>(body.size()) / static_cast<double>(jpeg.size());
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 640 * 480, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImageDecode)->Unit(benchmark::kMillisecond);

} // namespace
