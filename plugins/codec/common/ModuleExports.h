#pragma once

// DllGetClassObject of an engine module: the plug-in protocol hands out the
// engine object itself (count 1), not a class factory.

#include "plugins/codec/common/Engine.h"

#include <new>

namespace vxcodec {

template <class TEngine>
HRESULT GetEngineObject(REFCLSID engineClsid, REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != engineClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* engine = new (std::nothrow) TEngine;
    if (!engine)
        return E_OUTOFMEMORY;
    const HRESULT hr = engine->QueryInterface(riid, ppv);
    engine->Release();
    return hr;
}

} // namespace vxcodec
