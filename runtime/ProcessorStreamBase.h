#pragma once

// CProcessorStreamBase: the reference-counted base of the codec adapter. It
// gives the adapter its IVP_ProcessorStream identity and a byte queue that
// CopyTo drains into any sequential stream. Read, Write, GetAction and
// GetField are left to the derived class; the other slots are not
// implemented (Advice answers E_FAIL).

#include "interfaces/IVPProcessorStream.h"
#include "runtime/ByteQueue.h"
#include "runtime/VPUnknown.h"

class CProcessorStreamBase : public VPUnknownImpl<IVP_ProcessorStream> {
public:
    CProcessorStreamBase() : VPUnknownImpl<IVP_ProcessorStream>(IID_IVP_ProcessorStream) {}

    STDMETHODIMP CopyTo(ISequentialStream* pTarget) override;
    // Remembers the target and drains the queue into it.
    STDMETHODIMP SetOutStream(ISequentialStream* pStream) override;
    STDMETHODIMP Reset() override { return E_NOTIMPL; }
    STDMETHODIMP Unused1() override { return E_NOTIMPL; }
    STDMETHODIMP Advice(IProcessorSink*, DWORD) override { return E_FAIL; }
    STDMETHODIMP FlushHeader(ISequentialStream*) override { return E_NOTIMPL; }
    STDMETHODIMP FlushRemainder(ISequentialStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Unused2() override { return E_NOTIMPL; }
    STDMETHODIMP Unused3() override { return E_NOTIMPL; }

protected:
    CByteQueue& Queue() { return m_queue; }

    ISequentialStream* m_pTarget = nullptr; // not reference-counted

private:
    CByteQueue m_queue;
};
