#pragma once

// The owner side for the decoder fuzzers: a stream that takes everything and
// an ICompCtl that answers the mode it is told, as the system's consumers do.

#include "interfaces/IVPEngine.h"
#include "plugins/codec/common/BodyHeader.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace vxcodec::fuzz {

struct NullStream : ISequentialStream {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    uint64_t bytes = 0;
};

struct Owner : ICompCtl {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateStream(VPCREATESTREAM_PARAMS crsParam) override;
    STDMETHODIMP WriteReady(VPWRITEREADY_PARAMS params) override;
    DWORD mode = VPSTREAM_MODE_DIRECT;
    bool giveStream = true;
    NullStream stream;
};

// Feeds a fuzz input to a decompressing engine. The first byte chooses the
// output mode and whether the rest is a whole body or a payload that gets a
// valid header for the codec, with a small size for decodedSize (so that the fuzzer reaches the decoder
// itself quickly); the pieces are cut at sizes taken from the input. After each piece, probe(engine) may look
// at the engine's state.
template <class Probe>
void FeedDecoder(IVPEngine* engine, uint32_t codec, uint32_t (*decodedSize)(uint32_t width, uint32_t height),
                 std::span<const uint8_t> input, Probe probe) {
    if (input.size() < 3)
        return;
    const uint8_t control = input[0];
    const uint8_t cut = static_cast<uint8_t>(input[1] | 1);
    input = input.subspan(2);

    std::vector<uint8_t> body;
    if (control & 1) {
        // A payload: give it a header with a small picture size.
        BodyHeader header;
        header.width = 1 + (control >> 4);
        header.height = 1 + (cut >> 4);
        header.decodedSize = decodedSize(header.width, header.height);
        header.bodySize = static_cast<uint32_t>(kHeaderSize + input.size());
        header.codec = codec;
        const auto packed = PackHeader(header);
        body.assign(packed.begin(), packed.end());
    }
    body.insert(body.end(), input.begin(), input.end());

    Owner owner;
    static constexpr DWORD kModes[] = {VPSTREAM_MODE_DIRECT, VPSTREAM_MODE_DELAYED, VPSTREAM_MODE_STREAMING,
                                       8};
    owner.mode = kModes[(control >> 1) & 3];
    owner.giveStream = (control & 8) == 0;
    VPENGINE_INITDATA init{};
    init.dwMode = VPENGINE_MODE_DECOMPRESS;
    init.pCompCtl = &owner;
    if (FAILED(engine->Init(&init, sizeof init, nullptr)))
        return;
    size_t at = 0;
    while (at < body.size()) {
        const size_t n = std::min<size_t>(body.size() - at, at == 0 ? 52 : cut);
        ULONG written = 0;
        if (FAILED(engine->Write(body.data() + at, static_cast<ULONG>(n), &written)))
            break;
        at += n;
        probe(engine);
    }
    ULONG written = 0;
    engine->Write(nullptr, 0, &written);
    probe(engine);
    engine->CleanUp();
}

} // namespace vxcodec::fuzz
