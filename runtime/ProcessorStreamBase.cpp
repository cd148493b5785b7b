#include "runtime/ProcessorStreamBase.h"

STDMETHODIMP CProcessorStreamBase::CopyTo(ISequentialStream* pTarget) {
    if (m_queue.IsEmpty())
        return S_OK;
    if (!pTarget)
        return E_POINTER;
    HRESULT result = S_OK;
    BYTE piece[1024];
    while (size_t got = m_queue.Read(piece, sizeof piece)) {
        ULONG written = 0;
        if (FAILED(pTarget->Write(piece, static_cast<ULONG>(got), &written)))
            result = E_FAIL;
    }
    return result;
}

STDMETHODIMP CProcessorStreamBase::SetOutStream(ISequentialStream* pStream) {
    m_pTarget = pStream;
    return CopyTo(pStream);
}
