#include "plugins/codec/zstd/ZstdEngine.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/Compressor.h"
#include "plugins/codec/common/StreamDecompressor.h"

#include <zstd.h>

#include <memory>

namespace vxcodec {

namespace {

constexpr int kLevel = 19; // the highest level without the "ultra" window sizes
// A frame that asks for a larger window than this is refused rather than
// given the memory (2^27 bytes is zstd's own default limit).
constexpr int kMaxWindowLog = 27;

class ZstdCompressor final : public Compressor {
public:
    explicit ZstdCompressor(const VPENGINE_INITDATA& init) : Compressor(init, kZstdCodec) {}

private:
    Encoded Encode(std::vector<uint8_t> input) override {
        Encoded out;
        out.decodedSize = static_cast<uint32_t>(input.size());
        out.parameter = kLevel;
        out.payload.resize(ZSTD_compressBound(input.size()));
        const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
        // The frame's checksum makes a damaged body fail instead of decoding
        // to other bytes of the announced size.
        if (!context ||
            ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kLevel)) ||
            ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1)))
            Fail(E_OUTOFMEMORY);
        const size_t size =
            ZSTD_compress2(context.get(), out.payload.data(), out.payload.size(), input.data(), input.size());
        if (ZSTD_isError(size))
            Fail(VPENGINE_E_INTERNAL);
        out.payload.resize(size);
        return out;
    }
};

class ZstdDecompressor final : public StreamDecompressor {
public:
    explicit ZstdDecompressor(const VPENGINE_INITDATA& init)
        : StreamDecompressor(init, kZstdCodec), m_stream(ZSTD_createDStream()) {
        if (!m_stream || ZSTD_isError(ZSTD_DCtx_setParameter(m_stream, ZSTD_d_windowLogMax, kMaxWindowLog)))
            Fail(E_OUTOFMEMORY);
    }
    ~ZstdDecompressor() override { ZSTD_freeDStream(m_stream); }

private:
    Step Inflate(std::span<const uint8_t> input, std::span<uint8_t> output) override {
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        const size_t hint = ZSTD_decompressStream(m_stream, &out, &in);
        if (ZSTD_isError(hint))
            Fail(VPENGINE_E_BADDATA);
        // A hint of 0: the frame is complete and flushed. One frame only.
        return {in.pos, out.pos, hint == 0};
    }

    ZSTD_DStream* m_stream;
};

} // namespace

std::unique_ptr<Job> ZstdEngine::MakeCompressor(const VPENGINE_INITDATA& init) {
    return std::make_unique<ZstdCompressor>(init);
}

std::unique_ptr<Job> ZstdEngine::MakeDecompressor(const VPENGINE_INITDATA& init) {
    return std::make_unique<ZstdDecompressor>(init);
}

} // namespace vxcodec
