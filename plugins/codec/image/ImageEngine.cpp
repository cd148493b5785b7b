#include "plugins/codec/image/ImageEngine.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/Compressor.h"
#include "plugins/codec/common/Decompressor.h"
#include "plugins/codec/common/OutputChannel.h"
#include "plugins/codec/image/AvifPicture.h"
#include "plugins/codec/image/BmpImage.h"
#include "plugins/codec/image/Picture.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>

namespace vxcodec {

namespace {

// Rows not decoded yet show as light grey while a picture builds up.
constexpr uint8_t kPendingGrey = 0xC0;
// WebP's container and frame headers fit well within this.
constexpr size_t kMaxBitstreamHeader = 4096;
// The bytes that tell WebP ("RIFF" ... "WEBP") from AVIF (... "ftyp" ...).
constexpr size_t kFormatSignature = 12;

class ImageCompressor final : public Compressor {
public:
    explicit ImageCompressor(const VPENGINE_INITDATA& init)
        : Compressor(init, kImageCodec), m_quality(WebPQualityFor(init.nQualityFactor)) {}

private:
    Encoded Encode(std::vector<uint8_t> input) override {
        const Picture picture = DecodePicture(input);
        input = {};
        uint8_t* webp = nullptr;
        const size_t size = WebPEncodeRGB(
            picture.rgb.data(), static_cast<int>(picture.width), static_cast<int>(picture.height),
            static_cast<int>(picture.width * 3), static_cast<float>(m_quality), &webp);
        if (size == 0) {
            WebPFree(webp);
            Fail(VPENGINE_E_INTERNAL);
        }
        Encoded out;
        out.payload.assign(webp, webp + size);
        WebPFree(webp);
        out.decodedSize = BmpImageSize(picture.width, picture.height);
        out.width = picture.width;
        out.height = picture.height;
        out.parameter = static_cast<uint32_t>(m_quality);
        return out;
    }

    int m_quality;
};

class ImageDecompressor final : public Decompressor {
public:
    explicit ImageDecompressor(const VPENGINE_INITDATA& init)
        : Decompressor(kImageCodec),
          // Without a stream the picture is decoded for display only.
          m_output(init, VPSTREAM_TYPE_DECOMPRESSED,
                   VPSTREAM_MODE_DIRECT | VPSTREAM_MODE_DELAYED | VPSTREAM_MODE_STREAMING, false) {}
    ~ImageDecompressor() override {
        if (m_decoder)
            WebPIDelete(m_decoder);
    }

    void* Info() override { return m_headerKnown ? &m_param : nullptr; }

    HRESULT ExtractBitmap(BYTE* pBuffer, DWORD cbLength) override {
        if (!m_headerKnown)
            return VPENGINE_E_NOTENOUGHDATA;
        if (cbLength < m_param.dwSize)
            return E_INVALIDARG;
        std::memcpy(pBuffer, m_image.data(), m_image.size());
        return S_OK;
    }

private:
    void OnHeader(const BodyHeader& header) override {
        CheckPictureSize(header.width, header.height);
        if (header.decodedSize != BmpImageSize(header.width, header.height))
            Fail(VPENGINE_E_BADDATA);
        m_param.dwSize = header.decodedSize;
        m_param.dwWidth = header.width;
        m_param.dwHeight = header.height;
        std::strcpy(m_param.szMimeType, "image/bmp");
        m_image.resize(header.decodedSize);
        StartBmpImage(m_image, header.width, header.height, kPendingGrey);
        m_headerKnown = true;
        m_output.Open(&m_param);
    }

    // The payload is WebP (decoded as it arrives) or AVIF (held, and decoded
    // whole at the end: its rows show when the picture is complete).
    void OnPayload(std::span<const uint8_t> data) override {
        if (m_decoder) {
            Append(data);
            return;
        }
        m_prefix.insert(m_prefix.end(), data.begin(), data.end());
        if (m_avif || m_prefix.size() < kFormatSignature)
            return;
        m_avif = IsAvif(m_prefix);
        if (m_avif || !StartDecoder())
            return;
        Append(m_prefix);
        m_prefix = {};
    }

    // The WebP decoder writes straight into the rows of the "BM" image, which
    // has the size the header gave (a bitstream of another size is refused
    // before), so decoding a picture is one pass over its pixels. False while
    // the bitstream's own header is still incomplete.
    bool StartDecoder() {
        WebPBitstreamFeatures features{};
        const VP8StatusCode status = WebPGetFeatures(m_prefix.data(), m_prefix.size(), &features);
        if (status == VP8_STATUS_NOT_ENOUGH_DATA && m_prefix.size() < kMaxBitstreamHeader)
            return false;
        if (status != VP8_STATUS_OK || static_cast<uint32_t>(features.width) != m_param.dwWidth ||
            static_cast<uint32_t>(features.height) != m_param.dwHeight)
            Fail(VPENGINE_E_BADDATA);
        const BmpRows rows = TopDownRows(m_image, m_param.dwWidth, m_param.dwHeight);
        // libwebp takes a negative stride, and checks the size as the span
        // of the rows it writes.
        const size_t rowsSize =
            static_cast<size_t>(-rows.step) * (m_param.dwHeight - 1) + m_param.dwWidth * 3;
        m_decoder = WebPINewRGB(MODE_BGR, rows.top, rowsSize, rows.step);
        if (!m_decoder)
            Fail(E_OUTOFMEMORY);
        return true;
    }

    void Append(std::span<const uint8_t> data) {
        switch (WebPIAppend(m_decoder, data.data(), data.size())) {
        case VP8_STATUS_OK:
            m_decoded = true;
            break;
        case VP8_STATUS_SUSPENDED:
            break;
        default:
            Fail(VPENGINE_E_BADDATA);
        }
    }

    void OnEnd() override {
        if (m_avif)
            DecodeAvifInto(m_prefix, m_image, m_param.dwWidth, m_param.dwHeight);
        else if (!m_decoded)
            Fail(VPENGINE_E_NOTENOUGHDATA);
        m_output.Finish(m_image);
    }

    OutputChannel m_output;
    VPSTREAM_PARAM m_param{};
    bool m_headerKnown = false;
    bool m_decoded = false;
    bool m_avif = false;          // the payload is AVIF, held in m_prefix
    std::vector<uint8_t> m_image; // the "BM" image, rows filled in as they decode
    std::vector<uint8_t> m_prefix;
    WebPIDecoder* m_decoder = nullptr;
};

} // namespace

int WebPQualityFor(int nQualityFactor) {
    if (nQualityFactor <= 0)
        return 75;
    return std::min(nQualityFactor, 100);
}

std::unique_ptr<Job> ImageEngine::MakeCompressor(const VPENGINE_INITDATA& init) {
    return std::make_unique<ImageCompressor>(init);
}

std::unique_ptr<Job> ImageEngine::MakeDecompressor(const VPENGINE_INITDATA& init) {
    return std::make_unique<ImageDecompressor>(init);
}

} // namespace vxcodec
