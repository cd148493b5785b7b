#pragma once

// CHelperStreamFactory: makes temporary (spill) streams. No state.

#include "interfaces/IVPHelperStreams.h"
#include "runtime/VPUnknown.h"

class CHelperStreamFactory : public VPUnknownImpl<IVP_HelperStreamFactory> {
public:
    CHelperStreamFactory() : VPUnknownImpl(IID_IVP_HelperStreamFactory) {}

    STDMETHODIMP Unused1() override { return E_NOTIMPL; }
    // A copy chunk size of 0 is refused with E_INVALIDARG.
    STDMETHODIMP CreateTempStream(IStream** ppStream, LPCSTR pszPath, LPCSTR pszPrefix, DWORD dwFlags,
                                  DWORD dwCopyChunk, DWORD dwMemoryLimit) override;
};
