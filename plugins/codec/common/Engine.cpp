/*
 * Puts a reference-counted COM object in front of a replaceable Job: Init creates the job, Write
 * passes it data or the end, and CleanUp drops it. Jobs report errors by throwing, and Guarded
 * turns that into an HRESULT, so these exceptions stay inside the interface. The reference count
 * is atomic, but the job and its state have no lock, so calls that use them must not overlap.
 */
#include "plugins/codec/common/Engine.h"

#include "interfaces/VPEngineErrors.h"

namespace vxcodec {

HRESULT Job::ExtractBitmap(BYTE*, DWORD) {
    return VPENGINE_E_UNSUPPORTED;
}

STDMETHODIMP Engine::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IVPEngine || riid == IID_ISequentialStream) {
        *ppv = static_cast<IVPEngine*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) Engine::AddRef() {
    return ++m_refs;
}

STDMETHODIMP_(ULONG) Engine::Release() {
    // The result is kept in a local because the object may be gone after the decrement; m_refs
    // must not be read again.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP Engine::Init(VPENGINE_INITDATA* pInitData, DWORD, void*) {
    if (!pInitData)
        return E_POINTER;
    // The whole block is read whatever size the caller passed.
    const VPENGINE_INITDATA init = *pInitData;
    // The old job goes first, so a failed Init leaves none behind and Write then answers
    // E_UNEXPECTED.
    m_job.reset();
    m_failure = S_OK;
    m_finished = false;
    return Guarded([&] {
        switch (init.dwMode) {
        case VPENGINE_MODE_COMPRESS:
            m_job = MakeCompressor(init);
            break;
        case VPENGINE_MODE_DECOMPRESS:
            m_job = MakeDecompressor(init);
            break;
        default:
            Fail(VPENGINE_E_UNSUPPORTED);
        }
    });
}

STDMETHODIMP Engine::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!m_job)
        return E_UNEXPECTED;
    if (FAILED(m_failure))
        return m_failure;
    if (!pv && cb != 0)
        return E_POINTER;
    // A null pointer with cb 0 marks the end. A valid pointer with cb 0 is just an empty write and
    // still reaches the job.
    const bool bEnd = !pv;
    if (m_finished)
        return bEnd ? S_OK : VPENGINE_E_BADDATA; // a repeated end is harmless; data after it is not
    m_failure = Guarded([&] {
        if (bEnd) {
            m_finished = true;
            m_job->Finish();
        } else {
            m_job->Write({static_cast<const uint8_t*>(pv), cb});
        }
    });
    if (SUCCEEDED(m_failure) && pcbWritten)
        *pcbWritten = cb;
    return m_failure;
}

STDMETHODIMP Engine::CleanUp() {
    m_job.reset();
    m_failure = S_OK;
    m_finished = false;
    return S_OK;
}

STDMETHODIMP Engine::GetInfo(void** ppInfo) {
    if (!ppInfo)
        return E_POINTER;
    *ppInfo = m_job ? m_job->Info() : nullptr;
    return S_OK;
}

STDMETHODIMP Engine::ExtractBitmap(BYTE* pBuffer, DWORD cbLength) {
    if (!pBuffer)
        return E_POINTER;
    if (!m_job)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    // A job can fail by its return value or by throwing. Neither is stored in m_failure, so later
    // writes are not affected.
    const HRESULT thrown = Guarded([&] { hr = m_job->ExtractBitmap(pBuffer, cbLength); });
    return FAILED(thrown) ? thrown : hr;
}

} // namespace vxcodec
