#pragma once

// The decompressing job of both engines: it reads the body header (the magic
// may follow up to 19 bytes of anything, as the adapter allows), then hands
// the payload to the engine's decoder, and checks at the end that the body
// was complete.

#include "plugins/codec/common/BodyHeader.h"
#include "plugins/codec/common/Engine.h"

namespace vxcodec {

class Decompressor : public Job {
public:
    explicit Decompressor(uint32_t codec) : m_codec(codec) {}

    void Write(std::span<const uint8_t> data) final;
    void Finish() final;

protected:
    virtual void OnHeader(const BodyHeader& header) = 0;
    virtual void OnPayload(std::span<const uint8_t> data) = 0;
    // The whole payload arrived.
    virtual void OnEnd() = 0;

private:
    uint32_t m_codec;
    HeaderReader m_header;
    uint64_t m_payloadLeft = 0;
};

} // namespace vxcodec
