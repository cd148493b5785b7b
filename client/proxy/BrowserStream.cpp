/*
 * Checks the arguments, hands the block to the socket and keeps the running total.
 */
#include "client/proxy/BrowserStream.h"

STDMETHODIMP CBrowserStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb != 0)
        return STG_E_INVALIDPOINTER;
    if (cb == 0)
        return S_OK;
    if (!m_pSocket)
        return E_UNEXPECTED;
    ULONG cbWritten = 0;
    const HRESULT hr = m_pSocket->Write(pv, cb, &cbWritten);
    // Added before hr is looked at, since a failed write may have taken part of the block.
    m_cbWritten += cbWritten;
    if (pcbWritten)
        *pcbWritten = cbWritten;
    return hr;
}
