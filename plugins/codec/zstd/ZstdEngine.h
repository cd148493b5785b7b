#pragma once

// A general engine: any content, compressed losslessly with Zstandard, codec
// number 4. Near brotli's size on large bodies, and decodes fastest.

#include "plugins/codec/common/Engine.h"

namespace vxcodec {

// {5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B04}
inline constexpr CLSID CLSID_VxZstdEngine = {
    0x5E0B6F31, 0x2C4D, 0x4B8A, {0x9F, 0x61, 0x7A, 0x3C, 0x2D, 0x1E, 0x0B, 0x04}};
inline constexpr uint32_t kZstdCodec = 4;

class ZstdEngine final : public Engine {
protected:
    std::unique_ptr<Job> MakeCompressor(const VPENGINE_INITDATA& init) override;
    std::unique_ptr<Job> MakeDecompressor(const VPENGINE_INITDATA& init) override;
};

} // namespace vxcodec
