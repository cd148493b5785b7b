/*
 * Compresses and restores payloads in zlib's format. The engine's two factory methods each return
 * a job: the compressor packs its whole input in one call, while the decompressor keeps one
 * z_stream for its lifetime, so successive Inflate calls continue the same stream. Unexpected zlib
 * results go to Fail with an engine error code.
 */
#include "plugins/codec/deflate/DeflateEngine.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/Compressor.h"
#include "plugins/codec/common/StreamDecompressor.h"

#include <zlib.h>

namespace vxcodec {

namespace {

constexpr int kLevel = Z_BEST_COMPRESSION; // slow links: every byte counts

class DeflateCompressor final : public Compressor {
public:
    explicit DeflateCompressor(const VPENGINE_INITDATA& init) : Compressor(init, kDeflateCodec) {}

private:
    Encoded Encode(std::vector<uint8_t> input) override {
        Encoded out;
        out.decodedSize = static_cast<uint32_t>(input.size());
        out.parameter = kLevel;
        // This is the worst-case size for the input, so compress2 cannot run out of room; it
        // writes the real length back into size, and the second resize cuts the payload to that.
        uLongf size = compressBound(static_cast<uLong>(input.size()));
        out.payload.resize(size);
        if (compress2(out.payload.data(), &size, input.data(), static_cast<uLong>(input.size()), kLevel) !=
            Z_OK)
            Fail(VPENGINE_E_INTERNAL);
        out.payload.resize(size);
        return out;
    }
};

class DeflateDecompressor final : public StreamDecompressor {
public:
    explicit DeflateDecompressor(const VPENGINE_INITDATA& init) : StreamDecompressor(init, kDeflateCodec) {
        if (inflateInit(&m_stream) != Z_OK)
            Fail(E_OUTOFMEMORY);
    }
    ~DeflateDecompressor() override { inflateEnd(&m_stream); }

private:
    Step Inflate(std::span<const uint8_t> input, std::span<uint8_t> output) override {
        m_stream.next_in = const_cast<Bytef*>(input.data());
        m_stream.avail_in = static_cast<uInt>(input.size());
        m_stream.next_out = output.data();
        m_stream.avail_out = static_cast<uInt>(output.size());
        const int rc = inflate(&m_stream, Z_NO_FLUSH);
        // With no input, Z_BUF_ERROR only means that zlib could make no progress, which is not a
        // sign of bad data.
        if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && input.empty()))
            Fail(VPENGINE_E_BADDATA);
        // zlib reports what is left over, so the differences are the bytes consumed and produced:
        // 100 given with 30 left means 70 consumed.
        return {input.size() - m_stream.avail_in, output.size() - m_stream.avail_out, rc == Z_STREAM_END};
    }

    z_stream m_stream{};
};

} // namespace

std::unique_ptr<Job> DeflateEngine::MakeCompressor(const VPENGINE_INITDATA& init) {
    return std::make_unique<DeflateCompressor>(init);
}

std::unique_ptr<Job> DeflateEngine::MakeDecompressor(const VPENGINE_INITDATA& init) {
    return std::make_unique<DeflateDecompressor>(init);
}

} // namespace vxcodec
