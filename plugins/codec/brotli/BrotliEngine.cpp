/*
 * Builds the two brotli jobs: one packs a whole input into a single brotli stream with one library
 * call, the other keeps a library decoder alive and feeds it piece by piece. Headers, size checks
 * and output belong to the base classes, so the code here only moves bytes through the library and
 * reports its errors through Fail.
 */
#include "plugins/codec/brotli/BrotliEngine.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/Compressor.h"
#include "plugins/codec/common/StreamDecompressor.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace vxcodec {

namespace {

constexpr int kQuality = BROTLI_MAX_QUALITY; // slow links: every byte counts

class BrotliCompressor final : public Compressor {
public:
    explicit BrotliCompressor(const VPENGINE_INITDATA& init) : Compressor(init, kBrotliCodec) {}

private:
    Encoded Encode(std::vector<uint8_t> input) override {
        Encoded out;
        out.decodedSize = static_cast<uint32_t>(input.size());
        out.parameter = kQuality;
        // The library returns 0 when the input is too large for a bound; the test below then fails
        // before the encoder runs.
        size_t size = BrotliEncoderMaxCompressedSize(input.size());
        out.payload.resize(size);
        if (size == 0 || !BrotliEncoderCompress(kQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                                input.size(), input.data(), &size, out.payload.data()))
            Fail(VPENGINE_E_INTERNAL);
        // The encoder has put the real length into size. Without this cut the unused tail would be
        // sent and counted in bodySize.
        out.payload.resize(size);
        return out;
    }
};

class BrotliDecompressor final : public StreamDecompressor {
public:
    explicit BrotliDecompressor(const VPENGINE_INITDATA& init)
        : StreamDecompressor(init, kBrotliCodec),
          m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
        if (!m_state)
            Fail(E_OUTOFMEMORY);
    }
    ~BrotliDecompressor() override { BrotliDecoderDestroyInstance(m_state); }

private:
    Step Inflate(std::span<const uint8_t> input, std::span<uint8_t> output) override {
        size_t inLeft = input.size(), outLeft = output.size();
        const uint8_t* in = input.data();
        uint8_t* out = output.data();
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(m_state, &inLeft, &in, &outLeft, &out, nullptr);
        if (result == BROTLI_DECODER_RESULT_ERROR)
            Fail(VPENGINE_E_BADDATA);
        // The library counts the remaining bytes down, so 100 bytes given and 30 left means 70
        // consumed. Wanting more input or more output is no error: it leaves ended false, and the
        // caller's loop decides whether to call again.
        return {input.size() - inLeft, output.size() - outLeft, result == BROTLI_DECODER_RESULT_SUCCESS};
    }

    BrotliDecoderState* m_state;
};

} // namespace

std::unique_ptr<Job> BrotliEngine::MakeCompressor(const VPENGINE_INITDATA& init) {
    return std::make_unique<BrotliCompressor>(init);
}

std::unique_ptr<Job> BrotliEngine::MakeDecompressor(const VPENGINE_INITDATA& init) {
    return std::make_unique<BrotliDecompressor>(init);
}

} // namespace vxcodec
