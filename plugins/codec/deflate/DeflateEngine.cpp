#include "plugins/codec/deflate/DeflateEngine.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/Compressor.h"
#include "plugins/codec/common/Decompressor.h"
#include "plugins/codec/common/OutputChannel.h"

#include <zlib.h>

#include <array>
#include <limits>

namespace vxcodec {

namespace {

constexpr int kLevel = Z_BEST_COMPRESSION; // slow links: every byte counts
constexpr size_t kPiece = 65536;

class DeflateCompressor final : public Compressor {
public:
    explicit DeflateCompressor(const VPENGINE_INITDATA& init) : Compressor(init, kDeflateCodec) {}

private:
    Encoded Encode(std::vector<uint8_t> input) override {
        Encoded out;
        out.decodedSize = static_cast<uint32_t>(input.size());
        out.parameter = kLevel;
        uLongf size = compressBound(static_cast<uLong>(input.size()));
        out.payload.resize(size);
        if (compress2(out.payload.data(), &size, input.data(), static_cast<uLong>(input.size()), kLevel) !=
            Z_OK)
            Fail(VPENGINE_E_INTERNAL);
        out.payload.resize(size);
        return out;
    }
};

class DeflateDecompressor final : public Decompressor {
public:
    explicit DeflateDecompressor(const VPENGINE_INITDATA& init)
        : Decompressor(kDeflateCodec),
          m_output(init, VPSTREAM_TYPE_DECOMPRESSED,
                   VPSTREAM_MODE_DIRECT | VPSTREAM_MODE_DELAYED | VPSTREAM_MODE_STREAMING, true) {
        if (inflateInit(&m_stream) != Z_OK)
            Fail(E_OUTOFMEMORY);
    }
    ~DeflateDecompressor() override { inflateEnd(&m_stream); }

private:
    void OnHeader(const BodyHeader& header) override {
        if (header.decodedSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            Fail(VPENGINE_E_BADDATA);
        m_expected = header.decodedSize;
        m_output.Open(nullptr);
    }

    void OnPayload(std::span<const uint8_t> data) override {
        if (m_done)
            Fail(VPENGINE_E_BADDATA); // bytes after the end of the deflate stream
        m_stream.next_in = const_cast<Bytef*>(data.data());
        m_stream.avail_in = static_cast<uInt>(data.size());
        std::array<uint8_t, kPiece> piece;
        while (m_stream.avail_in > 0 && !m_done) {
            m_stream.next_out = piece.data();
            m_stream.avail_out = static_cast<uInt>(piece.size());
            const int rc = inflate(&m_stream, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                Fail(VPENGINE_E_BADDATA);
            const size_t produced = piece.size() - m_stream.avail_out;
            m_produced += produced;
            if (m_produced > m_expected)
                Fail(VPENGINE_E_BADDATA);
            m_output.Write({piece.data(), produced});
            m_done = rc == Z_STREAM_END;
            if (m_done && m_stream.avail_in > 0)
                Fail(VPENGINE_E_BADDATA);
        }
    }

    void OnEnd() override {
        if (!m_done)
            Fail(VPENGINE_E_NOTENOUGHDATA);
        if (m_produced != m_expected)
            Fail(VPENGINE_E_BADDATA);
        m_output.Finish();
    }

    OutputChannel m_output;
    z_stream m_stream{};
    uint64_t m_expected = 0;
    uint64_t m_produced = 0;
    bool m_done = false;
};

} // namespace

std::unique_ptr<Job> DeflateEngine::MakeCompressor(const VPENGINE_INITDATA& init) {
    return std::make_unique<DeflateCompressor>(init);
}

std::unique_ptr<Job> DeflateEngine::MakeDecompressor(const VPENGINE_INITDATA& init) {
    return std::make_unique<DeflateDecompressor>(init);
}

} // namespace vxcodec
