/*
 * Passes at most a set number of body bytes to a target stream and swallows the rest, keeping
 * count of it. SetTarget must come before the first Write and resets the counts.
 */
#include "client/proxy/RequestBodyStream.h"

#include <algorithm>

void CRequestBodyStream::SetTarget(ISequentialStream* pTarget, ULONGLONG cbLimit, BOOL bForwardEnd) {
    m_pTarget = pTarget;
    m_cbLeft = cbLimit;
    m_cbDropped = 0;
    m_bForwardEnd = bForwardEnd;
}

STDMETHODIMP CRequestBodyStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb != 0)
        return STG_E_INVALIDPOINTER;
    if (!m_pTarget)
        return E_UNEXPECTED;
    ULONG cbWritten = 0;
    // An empty write signals the end and reaches the target only when SetTarget asked for it.
    if (cb == 0)
        return m_bForwardEnd ? m_pTarget->Write(pv, 0, &cbWritten) : S_OK;
    const ULONG cbPassed = static_cast<ULONG>(std::min<ULONGLONG>(cb, m_cbLeft));
    // With 10 bytes left, a write of 15 passes 10 and drops 5.
    m_cbDropped += cb - cbPassed;
    if (cbPassed > 0) {
        const HRESULT hr = m_pTarget->Write(pv, cbPassed, &cbWritten);
        if (FAILED(hr))
            return hr;
        if (m_cbLeft != kUnbounded)
            m_cbLeft -= cbPassed;
    }
    // The whole block is reported as written, so dropped bytes do not look like a short write.
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}
