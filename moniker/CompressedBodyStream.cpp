/*
 * Counts the bytes sent to the channel against the announced size and commits the channel once the
 * body is whole. SetAnnouncedSize has to come before the first data, since the limit starts at 0
 * and would refuse any byte.
 */
#include "moniker/CompressedBodyStream.h"

#include "runtime/WinErrorException.h"

CCompressedBodyStream::CCompressedBodyStream(CEndPoint* pEP)
    : VPUnknownImpl<ISequentialStream>(IID_ISequentialStream), m_pEP(pEP) {}

STDMETHODIMP CCompressedBodyStream::Read(void*, ULONG, ULONG*) {
    return E_NOTIMPL;
}

STDMETHODIMP CCompressedBodyStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    try {
        if (pcbWritten)
            *pcbWritten = 0;
        // Counted in 64 bits, so a huge count cannot wrap past the check.
        const ULONGLONG ullTotal = static_cast<ULONGLONG>(m_dwWritten) + cb;
        // With 100 announced and 90 counted, a write of 20 totals 110 and is refused while the
        // count stays 90.
        if (ullTotal > m_dwAnnounced)
            ThrowLastError("[CCompressedBodyStream::Write, writing too much.]\n");
        m_dwWritten = static_cast<DWORD>(ullTotal);
        const HRESULT hr =
            ThrowOnFailure(m_pEP->Write(pv, cb, pcbWritten), "m_pEP->Write(pv, cb, pcbWritten)");
        // Only an empty write commits, and only at the exact total; the reset lets the next body
        // count from 0.
        if (cb == 0 && m_dwWritten == m_dwAnnounced) {
            ThrowOnFailure(m_pEP->Commit(), "m_pEP->Commit()");
            m_dwWritten = 0;
        }
        return hr;
    } catch (...) {
        // No exception may cross the COM boundary, so each one leaves as an HRESULT.
        return HResultFromCurrentException();
    }
}
