#include "runtime/VPGetClassObject.h"

#include "runtime/GuidText.h"

#include <platform/registry.h>

#include <cstring>

namespace {

constexpr DWORD kMaxModulePath = 259;

// The module path registered for the plug-in, or an empty text.
CString PlugInModulePath(REFCLSID rclsid) {
    const CString key = "SOFTWARE\\Torlesk\\PlugIns\\" + GuidToRegistryText(rclsid) + "\\InprocServer32";
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return {};
    char path[kMaxModulePath + 1] = {};
    DWORD type = 0, cb = sizeof path;
    const LSTATUS status =
        RegQueryValueExA(hKey, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &cb);
    RegCloseKey(hKey);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || cb == 0 ||
        path[cb - 1] != '\0')
        return {};
    return path;
}

} // namespace

HRESULT VPGetClassObject(REFCLSID rclsid, DWORD, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_FAIL;
    *ppv = nullptr;
    const CString path = PlugInModulePath(rclsid);
    if (path.IsEmpty())
        return E_FAIL;
    HMODULE hModule = LoadLibraryA(path);
    if (!hModule)
        return E_FAIL;
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(hModule, "DllGetClassObject"));
    if (!getClassObject)
        return E_FAIL;
    void* object = nullptr;
    const HRESULT hr = getClassObject(rclsid, riid, &object);
    if (hr != S_OK || !object) {
        // A plug-in may answer a failure and still hand an object back.
        if (object)
            static_cast<IUnknown*>(object)->Release();
        return E_FAIL;
    }
    *ppv = object;
    return S_OK;
}
