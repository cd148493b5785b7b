#pragma once

// The decompressing job of the lossless engines: the payload is one stream
// of the engine's library, decoded piece by piece as it arrives; the output
// must be exactly the decoded size the header announced, and nothing may
// follow the stream's end.

#include "plugins/codec/common/Decompressor.h"
#include "plugins/codec/common/OutputChannel.h"

namespace vxcodec {

class StreamDecompressor : public Decompressor {
public:
    StreamDecompressor(const VPENGINE_INITDATA& init, uint32_t codec);

protected:
    struct Step {
        size_t consumed = 0; // input bytes taken
        size_t produced = 0; // output bytes written
        bool ended = false;  // the stream's end was reached
    };
    // One call of the library's decoder; fails with VPENGINE_E_BADDATA when
    // the stream is damaged.
    virtual Step Inflate(std::span<const uint8_t> input, std::span<uint8_t> output) = 0;

private:
    void OnHeader(const BodyHeader& header) final;
    void OnPayload(std::span<const uint8_t> data) final;
    void OnEnd() final;

    OutputChannel m_output;
    uint64_t m_expected = 0;
    uint64_t m_produced = 0;
    bool m_done = false;
};

} // namespace vxcodec
