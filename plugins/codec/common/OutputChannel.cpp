/*
 * Carries an engine's output to the streams its owner chooses. Open settles mode and streams and
 * must come before the first Write; Write then either delivers at once or, in delayed mode, holds
 * copies; Finish announces the total if needed, sends what is held and marks the end. Open and
 * Finish act only once, and a second call returns without effect.
 */
#include "plugins/codec/common/OutputChannel.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/EngineError.h"

#include <limits>

namespace vxcodec {

namespace {

// The source value of an engine's output (3 is the adapter's pass-through).
constexpr DWORD kEngineSource = 1;

// Writes everything, however the stream cuts it up.
void WriteAll(ISequentialStream* stream, std::span<const uint8_t> data) {
    while (!data.empty()) {
        // Pieces are at most 1 MiB, so the cast to ULONG cannot lose bits. If the stream takes all
        // it is offered, 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        const ULONG piece = static_cast<ULONG>(std::min<size_t>(data.size(), 1u << 20));
        ULONG written = 0;
        Check(stream->Write(data.data(), piece, &written));
        // Zero written would repeat this loop forever, and more than was offered would move the
        // span past its end.
        if (written == 0 || written > piece)
            Fail(VPENGINE_E_IO);
        data = data.subspan(written);
    }
}

} // namespace

OutputChannel::OutputChannel(const VPENGINE_INITDATA& init, DWORD dwType, DWORD dwOfferedModes,
                             bool bStreamRequired)
    : m_compCtl(init.pCompCtl), m_initStream(init.pOutStream), m_type(dwType), m_offeredModes(dwOfferedModes),
      m_streamRequired(bStreamRequired) {}

void OutputChannel::Open(VPSTREAM_PARAM* pParam) {
    if (m_open)
        return;
    m_open = true;
    // Without a callback m_mode keeps its initial direct value, so Finish never reaches
    // WriteReady, which needs m_compCtl.
    if (!m_compCtl) {
        m_stream = m_initStream;
        return;
    }
    DWORD dwKind = 0;
    ISequentialStream* stream = nullptr;
    VPCREATESTREAM_PARAMS crs{m_offeredModes | VPSTREAM_KIND_1,
                              m_type,
                              kEngineSource,
                              &m_mode,
                              &dwKind,
                              &stream,
                              &m_backup,
                              pParam};
    Check(m_compCtl->CreateStream(crs));
    // The answer must be one single mode and one that was offered. The mask alone would accept a
    // combination of modes, the comparisons alone one that was not offered.
    if (!(m_mode & m_offeredModes) || (m_mode != VPSTREAM_MODE_DIRECT && m_mode != VPSTREAM_MODE_DELAYED &&
                                       m_mode != VPSTREAM_MODE_STREAMING))
        Fail(VPENGINE_E_OUTPUTMODE);
    m_stream = stream ? stream : m_initStream;
}

void OutputChannel::Write(std::span<const uint8_t> data) {
    if (data.empty())
        return;
    if (m_mode != VPSTREAM_MODE_DELAYED) {
        Deliver(data);
        return;
    }
    // The total is checked before the copy is made, so an output too large to announce fails
    // without holding this piece as well.
    m_heldBytes += data.size();
    if (m_heldBytes > std::numeric_limits<DWORD>::max())
        Fail(VPENGINE_E_INCOMPATIBLEMODE); // a size WriteReady cannot announce
    m_held.emplace_back(data.begin(), data.end());
}

void OutputChannel::Deliver(std::span<const uint8_t> data) {
    if (!m_stream) {
        if (m_streamRequired)
            Fail(STG_E_INVALIDPOINTER);
        return;
    }
    WriteAll(m_stream, data);
    if (m_backup)
        WriteAll(m_backup, data);
}

void OutputChannel::Finish(std::span<const uint8_t> last) {
    if (m_finished)
        return;
    m_finished = true;
    if (m_mode != VPSTREAM_MODE_DELAYED) {
        if (!last.empty())
            Deliver(last);
    } else {
        if (m_heldBytes + last.size() > std::numeric_limits<DWORD>::max())
            Fail(VPENGINE_E_INCOMPATIBLEMODE);
        ISequentialStream* stream = nullptr;
        ISequentialStream* backup = nullptr;
        VPWRITEREADY_PARAMS params{0, static_cast<DWORD>(m_heldBytes + last.size()), nullptr, &stream,
                                   &backup};
        // The size must cover the held pieces and last together: 32 held bytes and a last of 1000
        // are announced as 1032. The owner may name new streams here; a null answer keeps the one
        // from Open.
        Check(m_compCtl->WriteReady(params));
        if (stream)
            m_stream = stream;
        if (backup)
            m_backup = backup;
        // Held pieces go out in the order they were written, and last follows them.
        for (const auto& piece : m_held)
            Deliver(piece);
        m_held.clear();
        if (!last.empty())
            Deliver(last);
    }
    // The zero-length write tells the stream, and the backup if there is one, that the output is
    // over. It is sent even when there were no bytes.
    if (m_stream) {
        ULONG written = 0;
        Check(m_stream->Write(nullptr, 0, &written));
        if (m_backup)
            Check(m_backup->Write(nullptr, 0, &written));
    } else if (m_streamRequired) {
        Fail(STG_E_INVALIDPOINTER);
    }
}

} // namespace vxcodec
