// VxHttpProcessor: the plug-in exports of the HTTP message processor.
#include "plugins/common/PlugInRegistration.h"
#include "plugins/http/ClientTunnel.h"

#include <new>

using namespace vxhttp;

// The plug-in protocol hands out a new processor (count 1) for each call,
// not a class factory.
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_VP_HTTP_ClientTunnel)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* processor = new (std::nothrow) ClientTunnel;
    if (!processor)
        return E_OUTOFMEMORY;
    const HRESULT hr = processor->QueryInterface(riid, ppv);
    processor->Release();
    return hr;
}

STDAPI DllCanUnloadNow() {
    return S_FALSE;
}

STDAPI DllRegisterServer() {
    return vxplugin::RegisterPlugIn(CLSID_VP_HTTP_ClientTunnel, "Torlesk HTTP Message Processor",
                                    reinterpret_cast<const void*>(&DllRegisterServer));
}

STDAPI DllUnregisterServer() {
    return vxplugin::UnregisterPlugIn(CLSID_VP_HTTP_ClientTunnel);
}
