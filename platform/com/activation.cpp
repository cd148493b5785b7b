// In-process activation: the system's own classes are built in; any other
// is named by HKCR\CLSID\{...}\InprocServer32, whose module's
// DllGetClassObject hands out the class factory.
#include "urlmon/system_protocol.h"

#include <platform/com.h>
#include <platform/registry.h>

#include <string>

namespace {

// Returns an empty string for every failure, whether the key is absent, the value unreadable or
// its type wrong, so the caller has one case to test.
std::string InprocServerPath(REFCLSID rclsid) {
    OLECHAR wide[CHARS_IN_GUID];
    StringFromGUID2(rclsid, wide, CHARS_IN_GUID);
    // CHARS_IN_GUID counts the terminator, hence the minus one. Narrowing each character is
    // lossless because a GUID's text is only hex digits, hyphens and braces.
    const std::string key = "CLSID\\" + std::string(wide, wide + CHARS_IN_GUID - 1) + "\\InprocServer32";
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return {};
    char path[MAX_PATH] = {};
    // Offering one byte less than the zeroed buffer keeps a final zero even if the stored string
    // has no terminator.
    DWORD type = 0, cb = sizeof path - 1;
    const LSTATUS status =
        RegQueryValueExA(hKey, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &cb);
    RegCloseKey(hKey);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    return path;
}

} // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // CLSCTX_ALL passes because it includes the in-process bits; a request for a local server
    // alone stops here, even for a built-in class.
    if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)))
        return REGDB_E_CLASSNOTREG;
    // Built-in classes are tried first, so a registry entry can't replace one.
    if (IClassFactory* builtin = platform::BuiltinClassFactory(rclsid))
        return builtin->QueryInterface(riid, ppv);
    const std::string path = InprocServerPath(rclsid);
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    // The module stays loaded on success, since the factory and its objects run code inside it.
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        return CO_E_DLLNOTFOUND;
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject)
        return CO_E_ERRORINDLL;
    return getClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    const HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                        reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // Guards against a module that reports success without handing out a factory.
    if (!factory)
        return E_UNEXPECTED;
    const HRESULT created = factory->CreateInstance(pUnkOuter, riid, ppv);
    // The factory is needed only for this one call and is released whether or not creation worked;
    // created carries the outcome past it.
    factory->Release();
    return created;
}
