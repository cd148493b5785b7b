// The lossless engines' decoders (deflate, brotli, Zstandard) on any input:
// the first byte picks the engine, the rest is the body.
#include "plugins/codec/brotli/BrotliEngine.h"
#include "plugins/codec/deflate/DeflateEngine.h"
#include "plugins/codec/fuzz/FuzzOwner.h"
#include "plugins/codec/zstd/ZstdEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IVPEngine* const engines[] = {new vxcodec::DeflateEngine, new vxcodec::BrotliEngine,
                                         new vxcodec::ZstdEngine};
    static const uint32_t codecs[] = {vxcodec::kDeflateCodec, vxcodec::kBrotliCodec, vxcodec::kZstdCodec};
    if (size == 0)
        return 0;
    const size_t which = data[0] % 3;
    const auto plainSize = [](uint32_t width, uint32_t height) { return width * height * 64; };
    vxcodec::fuzz::FeedDecoder(engines[which], codecs[which], plainSize, {data + 1, size - 1},
                               [](IVPEngine*) {});
    return 0;
}
