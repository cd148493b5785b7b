/*
 * Offers a stream the rest of a block until all is taken, counting also the bytes taken by a call
 * that fails.
 */
#include "runtime/StreamCopy.h"

HRESULT WriteWhole(ISequentialStream* pStream, const void* pv, ULONG cb, ULONG* pcbWritten) {
    const auto* pNext = static_cast<const BYTE*>(pv);
    ULONG total = 0;
    HRESULT hr = S_OK;
    while (total < cb) {
        ULONG taken = 0;
        hr = pStream->Write(pNext + total, cb - total, &taken);
        if (SUCCEEDED(hr) && taken == 0)
            hr = STG_E_WRITEFAULT;
        // Capped at what was offered, so total cannot pass cb.
        total += taken < cb - total ? taken : cb - total;
        if (FAILED(hr))
            break;
    }
    if (pcbWritten)
        *pcbWritten = total;
    return hr;
}
