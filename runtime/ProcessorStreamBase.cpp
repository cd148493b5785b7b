#include "runtime/ProcessorStreamBase.h"

namespace {

// Writes the whole piece, again from where a short write stopped; false when
// the target fails or takes nothing.
bool WritePiece(ISequentialStream* pTarget, const BYTE* pPiece, ULONG cb) {
    while (cb > 0) {
        ULONG written = 0;
        if (FAILED(pTarget->Write(pPiece, cb, &written)) || written == 0)
            return false;
        written = written < cb ? written : cb;
        pPiece += written;
        cb -= written;
    }
    return true;
}

} // namespace

// The copy stops at the first piece the target does not take whole rather
// than write later pieces after the gap; the rest stays queued.
STDMETHODIMP CProcessorStreamBase::CopyTo(ISequentialStream* pTarget) {
    if (m_queue.IsEmpty())
        return S_OK;
    if (!pTarget)
        return E_POINTER;
    BYTE piece[1024];
    while (size_t got = m_queue.Read(piece, sizeof piece))
        if (!WritePiece(pTarget, piece, static_cast<ULONG>(got)))
            return E_FAIL;
    return S_OK;
}

STDMETHODIMP CProcessorStreamBase::SetOutStream(ISequentialStream* pStream) {
    m_pTarget = pStream;
    return CopyTo(pStream);
}
