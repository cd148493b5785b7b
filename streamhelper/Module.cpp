// VxStreamHelper: the plug-in exports. DllGetClassObject hands out the object
// of the requested interface itself, as the plug-in protocol wants.
#include "streamhelper/HelperFileStream.h"
#include "streamhelper/HelperStreamFactory.h"
#include "streamhelper/HelperTeeStream.h"

#include <platform/registry.h>

#include <new>
#include <string>

namespace {

const char kKey[] = "SOFTWARE\\Torlesk\\PlugIns\\{7045072C-E06B-11D2-8086-00AA00B683E1}";

bool SetDefault(const std::string& path, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

template <class T> HRESULT Hand(LPVOID* ppv) {
    auto* object = new (std::nothrow) T;
    if (!object)
        return E_OUTOFMEMORY;
    *ppv = object;
    return S_OK;
}

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_VP_StreamHelper)
        return S_FALSE;
    if (riid == IID_IVP_HelperFileStream)
        return Hand<CHelperFileStream>(ppv);
    if (riid == IID_IVP_HelperStreamFactory)
        return Hand<CHelperStreamFactory>(ppv);
    if (riid == IID_IVP_HelperTeeStream)
        return Hand<CHelperTeeStream>(ppv);
    return S_FALSE;
}

STDAPI DllCanUnloadNow() {
    return S_FALSE;
}

STDAPI DllRegisterServer() {
    HMODULE self = nullptr;
    char path[MAX_PATH] = {};
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(&DllRegisterServer), &self))
        return SELFREG_E_CLASS;
    const DWORD length = GetModuleFileNameA(self, path, sizeof path);
    if (length == 0 || length >= sizeof path || !SetDefault(kKey, "Torlesk Stream Helper Class Library") ||
        !SetDefault(std::string(kKey) + "\\InprocServer32", path))
        return SELFREG_E_CLASS;
    return S_OK;
}

STDAPI DllUnregisterServer() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey);
    return S_OK;
}
