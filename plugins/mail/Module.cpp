// VxMailProcessor: the plug-in exports of the SMTP and POP3 processors. The
// plug-in protocol hands out the object itself (count 1), not a class factory.
#include "Pop3Processor.h"
#include "SmtpProcessor.h"
#include "plugins/common/PlugInRegistration.h"

#include <new>

using namespace vxmail;

namespace {

template <class TProcessor> HRESULT Create(REFIID riid, LPVOID* ppv) {
    auto* processor = new (std::nothrow) TProcessor;
    if (!processor)
        return E_OUTOFMEMORY;
    const HRESULT hr = processor->QueryInterface(riid, ppv);
    processor->Release();
    return hr;
}

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid == CLSID_SMTPProcessor)
        return Create<SmtpProcessor>(riid, ppv);
    if (rclsid == CLSID_POP3Processor)
        return Create<Pop3Processor>(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
    return S_FALSE;
}

STDAPI DllRegisterServer() {
    const void* self = reinterpret_cast<const void*>(&DllRegisterServer);
    HRESULT hr = vxplugin::RegisterPlugIn(CLSID_SMTPProcessor, "Torlesk SMTP Processor", self);
    if (SUCCEEDED(hr))
        hr = vxplugin::RegisterPlugIn(CLSID_POP3Processor, "Torlesk POP3 Processor", self);
    return hr;
}

STDAPI DllUnregisterServer() {
    vxplugin::UnregisterPlugIn(CLSID_SMTPProcessor);
    return vxplugin::UnregisterPlugIn(CLSID_POP3Processor);
}
