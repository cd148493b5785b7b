/*
 * Builds a spill stream, opens it and hands it to the caller only once opening has succeeded. On
 * later failures the caller's pointer stays null.
 */
#include "streamhelper/HelperStreamFactory.h"

#include "streamhelper/SpillStream.h"

#include <new>

STDMETHODIMP CHelperStreamFactory::CreateTempStream(IStream** ppStream, LPCSTR pszPath, LPCSTR pszPrefix,
                                                    DWORD dwFlags, DWORD dwCopyChunk, DWORD dwMemoryLimit) {
    if (!ppStream)
        return E_POINTER;
    *ppStream = nullptr;
    if (dwCopyChunk == 0)
        return E_INVALIDARG;
    // The nothrow form turns exhausted memory into an HRESULT here.
    auto* stream = new (std::nothrow) CSpillStream(dwFlags, dwCopyChunk);
    if (!stream)
        return E_OUTOFMEMORY;
    const HRESULT hr = stream->Open(pszPath, pszPrefix, dwMemoryLimit);
    if (FAILED(hr)) {
        stream->Release();
        return hr;
    }
    *ppStream = stream;
    return S_OK;
}
