#include "runtime/ProcessorStreamBase.h"

#include "runtime/StreamCopy.h"

// The copy stops at the first piece the target does not take whole rather
// than write later pieces after the gap; the rest stays queued.
STDMETHODIMP CProcessorStreamBase::CopyTo(ISequentialStream* pTarget) {
    if (m_queue.IsEmpty())
        return S_OK;
    if (!pTarget)
        return E_POINTER;
    BYTE piece[1024];
    while (size_t got = m_queue.Read(piece, sizeof piece))
        if (FAILED(WriteWhole(pTarget, piece, static_cast<ULONG>(got))))
            return E_FAIL;
    return S_OK;
}

STDMETHODIMP CProcessorStreamBase::SetOutStream(ISequentialStream* pStream) {
    m_pTarget = pStream;
    return CopyTo(pStream);
}
