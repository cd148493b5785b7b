/*
 * Forwards reads and writes to streams set beforehand through SetStreams or SetStreams4; while no
 * primary is set, both return E_FAIL.
 */
#include "streamhelper/HelperTeeStream.h"

STDMETHODIMP CHelperTeeStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    return m_pPrimary ? m_pPrimary->Read(pv, cb, pcbRead) : E_FAIL;
}

STDMETHODIMP CHelperTeeStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (!m_pPrimary)
        return E_FAIL;
    // Null slots are skipped, so SetStreams can leave two of the three empty. The secondaries are
    // written before the primary, so they may already hold bytes that the primary then refuses.
    for (ISequentialStream* secondary : m_pSecondary) {
        ULONG ignored = 0;
        if (secondary)
            secondary->Write(pv, cb, &ignored); // a secondary's failure does not stop the primary
    }
    return m_pPrimary->Write(pv, cb, pcbWritten);
}

STDMETHODIMP CHelperTeeStream::SetStreams(ISequentialStream* pPrimary, ISequentialStream* pSecondary) {
    return SetStreams4(pPrimary, pSecondary, nullptr, nullptr);
}

STDMETHODIMP CHelperTeeStream::SetStreams4(ISequentialStream* pPrimary, ISequentialStream* pSecondary1,
                                           ISequentialStream* pSecondary2, ISequentialStream* pSecondary3) {
    m_pPrimary = pPrimary;
    m_pSecondary[0] = pSecondary1;
    m_pSecondary[1] = pSecondary2;
    m_pSecondary[2] = pSecondary3;
    return S_OK;
}
