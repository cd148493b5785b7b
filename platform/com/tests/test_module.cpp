// A module for the loader tests: it finds its own path the way a
// self-registering module does, and hands out one trivial object, itself or
// through a class factory (and, for a second class, reports success without
// an object).
#include <platform/com.h>

#include <atomic>

namespace {

// {6A3F0F10-5B2C-4C1E-9D7A-0B1C2D3E4F50}
constexpr CLSID kClsid = {0x6A3F0F10, 0x5B2C, 0x4C1E, {0x9D, 0x7A, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x50}};
// {6A3F0F10-5B2C-4C1E-9D7A-0B1C2D3E4F51}: a faulty class that reports success without an object.
constexpr CLSID kNullObjectClsid = {
    0x6A3F0F10, 0x5B2C, 0x4C1E, {0x9D, 0x7A, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x51}};

struct Object final : IUnknown {
    std::atomic<ULONG> refs = 1;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
};

struct Factory final : IClassFactory {
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IClassFactory) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new Object;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

} // namespace

extern "C" __attribute__((visibility("default"))) DWORD VxTestModulePath(char* buffer, DWORD size) {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(&VxTestModulePath), &self))
        return 0;
    return GetModuleFileNameA(self, buffer, size);
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    *ppv = nullptr;
    if (rclsid == kNullObjectClsid)
        return S_OK;
    if (rclsid != kClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    if (riid == IID_IClassFactory)
        return g_factory.QueryInterface(riid, ppv);
    auto* object = new Object;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

STDAPI DllCanUnloadNow() {
    return S_FALSE;
}
