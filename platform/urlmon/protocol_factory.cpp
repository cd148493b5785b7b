// The class factories of the system protocols: the built-in classes
// CLSID_HttpProtocol, CLSID_HttpSProtocol and CLSID_FtpProtocol, and the
// protocols the session uses for schemes without a namespace handler.
#include "urlmon/curl_protocol.h"
#include "urlmon/system_protocol.h"

#include <platform/urlmon.h>

#include <strings.h>

namespace platform {

namespace {

// One object for the process's life: references are not counted.
class ProtocolFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv =
            riid == IID_IUnknown || riid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = nullptr;
        if (pUnkOuter)
            return CLASS_E_NOAGGREGATION;
        auto* protocol = new CurlProtocol;
        const HRESULT hr = protocol->QueryInterface(riid, ppvObject);
        protocol->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

ProtocolFactory g_factory;

} // namespace

IClassFactory* SystemProtocolFactory(std::string_view scheme) {
    for (const char* known : {"http", "https", "ftp"})
        if (scheme.size() == std::strlen(known) && strncasecmp(scheme.data(), known, scheme.size()) == 0)
            return &g_factory;
    return nullptr;
}

IClassFactory* BuiltinClassFactory(REFCLSID rclsid) {
    if (rclsid == CLSID_HttpProtocol || rclsid == CLSID_HttpSProtocol || rclsid == CLSID_FtpProtocol)
        return &g_factory;
    return nullptr;
}

} // namespace platform
