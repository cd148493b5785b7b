// The picture readers of the image compressor (JPEG, PNG, GIF, BMP) on any input.
#include "plugins/codec/common/EngineError.h"
#include "plugins/codec/image/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const vxcodec::Picture picture = vxcodec::DecodePicture({data, size});
        if (picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3)
            __builtin_trap();
    } catch (const vxcodec::EngineError&) {
    }
    return 0;
}
