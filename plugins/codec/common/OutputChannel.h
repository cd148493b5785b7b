#pragma once

// Where an engine's output goes, as its owner decides through ICompCtl:
// CreateStream before any output, then in the direct and streaming modes the
// bytes go out as they come, in the delayed mode they are held until Finish
// announces their exact size with WriteReady. Finish ends the output with a
// zero-length Write. Without a callback the output stream of the
// initialisation block takes the bytes directly.

#include "interfaces/IVPEngine.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vxcodec {

class OutputChannel {
public:
    // bStreamRequired: output with nowhere to go is an error rather than
    // dropped (a picture decoder may run for display only).
    OutputChannel(const VPENGINE_INITDATA& init, DWORD dwType, DWORD dwOfferedModes, bool bStreamRequired);

    void Open(VPSTREAM_PARAM* pParam);
    bool IsOpen() const { return m_open; }
    void Write(std::span<const uint8_t> data);
    // Ends the output; `last` (when given) goes out as its final bytes
    // without being held, so a large result is never copied on its way.
    void Finish(std::span<const uint8_t> last = {});

private:
    void Deliver(std::span<const uint8_t> data);

    ICompCtl* m_compCtl;
    ISequentialStream* m_initStream;
    DWORD m_type;
    DWORD m_offeredModes;
    bool m_streamRequired;

    bool m_open = false;
    bool m_finished = false;
    DWORD m_mode = VPSTREAM_MODE_DIRECT;
    ISequentialStream* m_stream = nullptr;
    ISequentialStream* m_backup = nullptr;
    std::vector<std::vector<uint8_t>> m_held;
    uint64_t m_heldBytes = 0;
};

} // namespace vxcodec
