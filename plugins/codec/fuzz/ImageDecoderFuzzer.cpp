// The private image format's decoder on any input, with the bitmap asked
// for after every piece as the image filter does.
#include "plugins/codec/fuzz/FuzzOwner.h"
#include "plugins/codec/image/BmpImage.h"
#include "plugins/codec/image/ImageEngine.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* engine = new vxcodec::ImageEngine;
    vxcodec::fuzz::FeedDecoder(
        engine, vxcodec::kImageCodec, vxcodec::BmpImageSize, {data, size}, [](IVPEngine* e) {
            void* info = nullptr;
            e->GetInfo(&info);
            if (!info)
                return;
            const auto* param = static_cast<const VPSTREAM_PARAM*>(info);
            std::vector<BYTE> bitmap(param->dwSize);
            if (SUCCEEDED(e->ExtractBitmap(bitmap.data(), static_cast<DWORD>(bitmap.size()))) &&
                (bitmap.size() < 2 || bitmap[0] != 'B' || bitmap[1] != 'M'))
                __builtin_trap();
        });
    return 0;
}
