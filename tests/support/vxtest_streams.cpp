/*
 * Lets a test play the consumer of a byte stream: one Write obeys the failure and size limits set
 * beforehand and records what it took, the other only counts bytes.
 */
#include "tests/support/vxtest_streams.h"

#include <algorithm>

namespace vxtest {

STDMETHODIMP BorrowedStream::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream) {
        *ppv = static_cast<ISequentialStream*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP RecordingStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    // Refused calls count too, so FailFrom(3) lets two writes through on a new stream. A refusal
    // changes no other record and skips the callback.
    if (++m_writes >= m_failFrom)
        return m_failure;
    ULONG taken = 0;
    if (!pv) {
        ++m_ends;
    } else {
        m_writesAfterEnd += m_ends > 0;
        // The min keeps the subtraction from wrapping when the limit is set below what is already
        // held.
        const size_t room = m_totalLimit - std::min(m_totalLimit, m_data.size());
        taken = static_cast<ULONG>(std::min<size_t>({cb, m_eachWriteLimit, room}));
        m_data.append(static_cast<const char*>(pv), taken);
    }
    if (pcbWritten)
        *pcbWritten = taken;
    if (m_onWrite)
        m_onWrite();
    return S_OK;
}

void RecordingStream::FailFrom(int write, HRESULT failure) {
    m_failFrom = write;
    m_failure = failure;
}

STDMETHODIMP NullStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pv)
        m_bytes += cb;
    if (pcbWritten)
        *pcbWritten = pv ? cb : 0;
    return S_OK;
}

} // namespace vxtest
