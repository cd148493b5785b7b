#pragma once

// A general engine: any content, compressed losslessly with brotli, codec
// number 3. Smaller than deflate on text (its built-in dictionary knows the
// words of web pages), for a slower compressor.

#include "plugins/codec/common/Engine.h"

namespace vxcodec {

// {5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B03}
inline constexpr CLSID CLSID_VxBrotliEngine = {
    0x5E0B6F31, 0x2C4D, 0x4B8A, {0x9F, 0x61, 0x7A, 0x3C, 0x2D, 0x1E, 0x0B, 0x03}};
inline constexpr uint32_t kBrotliCodec = 3;

class BrotliEngine final : public Engine {
protected:
    std::unique_ptr<Job> MakeCompressor(const VPENGINE_INITDATA& init) override;
    std::unique_ptr<Job> MakeDecompressor(const VPENGINE_INITDATA& init) override;
};

} // namespace vxcodec
