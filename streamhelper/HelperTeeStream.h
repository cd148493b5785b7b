#pragma once

// CHelperTeeStream: copies every write to up to three secondary streams and
// then the primary, whose result counts. It holds no references: the caller
// keeps the streams alive while the tee is used.

#include "interfaces/IVPHelperStreams.h"
#include "runtime/VPUnknown.h"

class CHelperTeeStream : public VPUnknownImpl<IVP_HelperTeeStream> {
public:
    CHelperTeeStream() : VPUnknownImpl(IID_IVP_HelperTeeStream) {}

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP SetStreams(ISequentialStream* pPrimary, ISequentialStream* pSecondary) override;
    STDMETHODIMP SetStreams4(ISequentialStream* pPrimary, ISequentialStream* pSecondary1,
                             ISequentialStream* pSecondary2, ISequentialStream* pSecondary3) override;

private:
    ISequentialStream* m_pPrimary = nullptr;
    ISequentialStream* m_pSecondary[3] = {};
};
