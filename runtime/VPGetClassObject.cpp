#include "runtime/VPGetClassObject.h"

#include "runtime/CritSec.h"
#include "runtime/GuidText.h"
#include "runtime/ScopedLock.h"

#include <platform/registry.h>

#include <map>
#include <string>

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

// The DllGetClassObject export of the module at path, the module loaded on
// first use. Modules stay loaded, so an export once found holds for good: the
// proxy creates plug-ins for every request, and asking the system loader each
// time takes its lock, which every thread's start and end take too. The
// registration itself is still read on every call, so a plug-in registered
// anew (or removed) counts at once. A module or export not found is not
// remembered, so one installed later is found.
LPFNGETCLASSOBJECT ClassObjectExport(const CString& path) {
    static CCritSec s_cs;
    static std::map<std::string, LPFNGETCLASSOBJECT> s_exports;
    CScopedLock lock(s_cs);
    const std::string key = path.GetString();
    if (const auto it = s_exports.find(key); it != s_exports.end())
        return it->second;
    HMODULE hModule = LoadLibraryA(path);
    if (!hModule)
        return nullptr;
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(hModule, "DllGetClassObject"));
    if (getClassObject)
        s_exports.emplace(key, getClassObject);
    return getClassObject;
}

} // namespace

HRESULT VPGetClassObject(REFCLSID rclsid, DWORD, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_FAIL;
    *ppv = nullptr;
    const CString path = PlugInModulePath(rclsid);
    if (path.IsEmpty())
        return E_FAIL;
    const LPFNGETCLASSOBJECT getClassObject = ClassObjectExport(path);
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
