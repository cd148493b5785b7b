// The class factories of the system protocols: the built-in classes
// CLSID_HttpProtocol, CLSID_HttpSProtocol and CLSID_FtpProtocol, and the
// protocols the session uses for schemes without a namespace handler.
#include "urlmon/curl_protocol.h"
#include "urlmon/system_protocol.h"
#include "wininet/ascii_text.h"

#include <platform/urlmon.h>

namespace platform {

namespace {

// One object per class for the process's life: references are not counted.
class ProtocolFactory final : public IClassFactory {
public:
    explicit ProtocolFactory(const CLSID& clsid) : m_clsid(clsid) {}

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
        auto* protocol = new CurlProtocol(m_clsid);
        const HRESULT hr = protocol->QueryInterface(riid, ppvObject);
        protocol->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    bool Is(REFCLSID clsid) const { return clsid == m_clsid; }

private:
    const CLSID m_clsid;
};

ProtocolFactory g_http(CLSID_HttpProtocol), g_https(CLSID_HttpSProtocol), g_ftp(CLSID_FtpProtocol);

const struct {
    const char* scheme;
    ProtocolFactory* factory;
} kProtocols[] = {{"http", &g_http}, {"https", &g_https}, {"ftp", &g_ftp}};

} // namespace

IClassFactory* SystemProtocolFactory(std::string_view scheme) {
    for (const auto& known : kProtocols)
        if (EqualNoCase(scheme, known.scheme))
            return known.factory;
    return nullptr;
}

IClassFactory* BuiltinClassFactory(REFCLSID rclsid) {
    for (ProtocolFactory* factory : {&g_http, &g_https, &g_ftp})
        if (factory->Is(rclsid))
            return factory;
    return nullptr;
}

} // namespace platform
