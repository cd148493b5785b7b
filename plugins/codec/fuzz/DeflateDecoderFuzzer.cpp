// The general engine's decoder on any input.
#include "plugins/codec/deflate/DeflateEngine.h"
#include "plugins/codec/fuzz/FuzzOwner.h"

// Runs the deflate decoder on each input with one engine, built on the first call and reused,
// counting 64 plain bytes per header pixel.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* engine = new vxcodec::DeflateEngine;
    const auto plainSize = [](uint32_t width, uint32_t height) { return width * height * 64; };
    vxcodec::fuzz::FeedDecoder(engine, vxcodec::kDeflateCodec, plainSize, {data, size}, [](IVPEngine*) {});
    return 0;
}
