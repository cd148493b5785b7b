// The HTTP message processor as the tunnel meets it: created through
// VPGetClassObject from its registered module, fed a 1 MB response in
// 1460-byte writes, the body forwarded once the header is complete.
#include "bench/BenchSupport.h"

#include "interfaces/IVPProcessorStream.h"
#include "runtime/VPGetClassObject.h"
#include "tests/support/vxtest_streams.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr size_t kPiece = 1460;
constexpr size_t kBodySize = 1 << 20;
constexpr size_t kChunkSize = 8192;

// Builds the whole message in memory, with the body framed either by its Content-Length or as
// chunks.
std::string Response(bool bChunked) {
    const std::string body = vxbench::HtmlText(kBodySize);
    std::string header = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                         "Cache-Control: max-age=60\r\nServer: bench\r\n";
    if (!bChunked)
        return header + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string message = header + "Transfer-Encoding: chunked\r\n\r\n";
    for (size_t at = 0; at < body.size(); at += kChunkSize) {
        const size_t n = std::min(kChunkSize, body.size() - at);
        char size[16];
        std::snprintf(size, sizeof size, "%zX\r\n", n);
        message += size + body.substr(at, n) + "\r\n";
    }
    // The zero-sized chunk marks the end of the body, and the empty line after it closes a trailer
    // without fields.
    return message + "0\r\n\r\n";
}

// The message is built once, outside the timed loop; creating and releasing a processor is timed
// with each pass.
void BM_HttpResponseParse(benchmark::State& state) {
    const std::string message = Response(state.range(0) != 0);
    for (auto _ : state) {
        IVP_ProcessorStream* processor = nullptr;
        if (VPGetClassObject(CLSID_VP_HTTP_ClientTunnel, CLSCTX_INPROC_SERVER, nullptr,
                             IID_IVP_ProcessorStream, reinterpret_cast<void**>(&processor)) != S_OK ||
            !processor) {
            state.SkipWithError("the HTTP processor was not created");
            break;
        }
        vxtest::NullStream header, body;
        bool bForwarded = false;
        int action = 0;
        for (size_t at = 0; at < message.size(); at += kPiece) {
            ULONG written = 0;
            processor->Write(message.data() + at, static_cast<ULONG>(std::min(kPiece, message.size() - at)),
                             &written);
            processor->GetAction(&action);
            // The first non-zero action triggers the flush, and bForwarded keeps it to once per
            // message. Body is handed over only here, yet the check after the loop wants at least
            // kBodySize bytes in it, so the later writes have to reach it through the processor.
            if (action != 0 && !bForwarded) {
                bForwarded = true;
                processor->FlushRemainder(&body);
                processor->FlushHeader(&header);
            }
        }
        // Released before the check, so that the error exit leaves no processor behind.
        processor->Release();
        if (action != 4 || body.Bytes() < kBodySize) {
            state.SkipWithError("the response was not parsed to its end");
            break;
        }
    }
    // Counts the header and chunk framing as well as the body.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_HttpResponseParse)->ArgName("chunked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
