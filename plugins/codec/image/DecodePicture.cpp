/*
 * Chooses the decoder for a picture from its leading bytes alone, and holds the size check that
 * the PNG decoder and the image decompressor share.
 */
#include "plugins/codec/image/Picture.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/EngineError.h"

#include <cstring>

namespace vxcodec {

namespace {

bool StartsWith(std::span<const uint8_t> data, const char* signature, size_t length) {
    return data.size() >= length && std::memcmp(data.data(), signature, length) == 0;
}

} // namespace

void CheckPictureSize(uint64_t width, uint64_t height) {
    // Both sides are 64-bit, so the product cannot wrap for sides within kMaxSide. 8000 x 5000 is
    // exactly 40,000,000 and passes; 8000 x 5001 fails.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
        Fail(VPENGINE_E_BADDATA);
}

Picture DecodePicture(std::span<const uint8_t> file) {
    if (StartsWith(file, "\xFF\xD8\xFF", 3))
        return DecodeJpeg(file);
    if (StartsWith(file, "\x89PNG\r\n\x1A\n", 8))
        return DecodePng(file);
    if (StartsWith(file, "GIF87a", 6) || StartsWith(file, "GIF89a", 6))
        return DecodeGif(file);
    if (StartsWith(file, "BM", 2))
        return DecodeBmp(file);
    Fail(VPENGINE_E_UNSUPPORTED);
}

} // namespace vxcodec
