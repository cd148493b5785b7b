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
        const ULONG piece = static_cast<ULONG>(std::min<size_t>(data.size(), 1u << 20));
        ULONG written = 0;
        Check(stream->Write(data.data(), piece, &written));
        if (written == 0 || written > piece)
            Fail(VPENGINE_E_IO);
        data = data.subspan(written);
    }
}

} // namespace

OutputChannel::OutputChannel(const VPENGINE_INITDATA& init, DWORD dwType, DWORD dwOfferedModes,
                             bool bStreamRequired)
    : m_pCompCtl(init.pCompCtl), m_pInitStream(init.pOutStream), m_dwType(dwType),
      m_dwOfferedModes(dwOfferedModes), m_bStreamRequired(bStreamRequired) {}

void OutputChannel::Open(VPSTREAM_PARAM* pParam) {
    if (m_bOpen)
        return;
    m_bOpen = true;
    if (!m_pCompCtl) {
        m_pStream = m_pInitStream;
        return;
    }
    DWORD dwKind = 0;
    ISequentialStream* stream = nullptr;
    VPCREATESTREAM_PARAMS crs{m_dwOfferedModes | VPSTREAM_KIND_1,
                              m_dwType,
                              kEngineSource,
                              &m_dwMode,
                              &dwKind,
                              &stream,
                              &m_pBackup,
                              pParam};
    Check(m_pCompCtl->CreateStream(crs));
    if (!(m_dwMode & m_dwOfferedModes) ||
        (m_dwMode != VPSTREAM_MODE_DIRECT && m_dwMode != VPSTREAM_MODE_DELAYED &&
         m_dwMode != VPSTREAM_MODE_STREAMING))
        Fail(VPENGINE_E_OUTPUTMODE);
    m_pStream = stream ? stream : m_pInitStream;
}

void OutputChannel::Write(std::span<const uint8_t> data) {
    if (data.empty())
        return;
    if (m_dwMode != VPSTREAM_MODE_DELAYED) {
        Deliver(data);
        return;
    }
    m_nHeld += data.size();
    if (m_nHeld > std::numeric_limits<DWORD>::max())
        Fail(VPENGINE_E_INCOMPATIBLEMODE); // a size WriteReady cannot announce
    m_held.emplace_back(data.begin(), data.end());
}

void OutputChannel::Deliver(std::span<const uint8_t> data) {
    if (!m_pStream) {
        if (m_bStreamRequired)
            Fail(STG_E_INVALIDPOINTER);
        return;
    }
    WriteAll(m_pStream, data);
    if (m_pBackup)
        WriteAll(m_pBackup, data);
}

void OutputChannel::Finish() {
    if (m_bFinished)
        return;
    m_bFinished = true;
    if (m_dwMode == VPSTREAM_MODE_DELAYED) {
        ISequentialStream* stream = nullptr;
        ISequentialStream* backup = nullptr;
        VPWRITEREADY_PARAMS params{0, static_cast<DWORD>(m_nHeld), nullptr, &stream, &backup};
        Check(m_pCompCtl->WriteReady(params));
        if (stream)
            m_pStream = stream;
        if (backup)
            m_pBackup = backup;
        for (const auto& piece : m_held)
            Deliver(piece);
        m_held.clear();
    }
    if (m_pStream) {
        ULONG written = 0;
        Check(m_pStream->Write(nullptr, 0, &written));
        if (m_pBackup)
            Check(m_pBackup->Write(nullptr, 0, &written));
    } else if (m_bStreamRequired) {
        Fail(STG_E_INVALIDPOINTER);
    }
}

} // namespace vxcodec
