#pragma once

// The compressing job of both engines: it takes the whole input, encodes it
// at the end, and hands the owner header and payload through CreateStream
// (type 1, delayed mode offered), WriteReady with the exact size, the bytes,
// and the zero-length end.

#include "plugins/codec/common/BodyHeader.h"
#include "plugins/codec/common/Engine.h"
#include "plugins/codec/common/OutputChannel.h"

#include <vector>

namespace vxcodec {

class Compressor : public Job {
public:
    Compressor(const VPENGINE_INITDATA& init, uint32_t codec);

    void Write(std::span<const uint8_t> data) override;
    void Finish() override;

protected:
    struct Encoded {
        std::vector<uint8_t> payload;
        uint32_t decodedSize = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t parameter = 0;
    };
    virtual Encoded Encode(std::vector<uint8_t> input) = 0;

private:
    uint32_t m_codec;
    OutputChannel m_output;
    std::vector<uint8_t> m_input;
};

} // namespace vxcodec
