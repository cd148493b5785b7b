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
CString ReadPlugInModulePath(REFCLSID rclsid) {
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

// The registered module paths as last read, kept while the machine hive has
// not changed: the proxy creates plug-ins for every request, and reading the
// registration costs more than asking whether the hive changed. Any change
// to the hive, by this process or another, makes every path be read again,
// so a plug-in registered anew, moved or removed counts at once.
CString PlugInModulePath(REFCLSID rclsid) {
    static CCritSec s_cs;
    static std::map<std::string, CString> s_paths;
    static ULONGLONG s_ullChangeCount = 0;
    ULONGLONG ullChangeCount = 0;
    if (VxRegChangeCount(HKEY_LOCAL_MACHINE, &ullChangeCount) != ERROR_SUCCESS)
        return ReadPlugInModulePath(rclsid);
    const std::string clsid = GuidToRegistryText(rclsid).GetString();
    CScopedLock lock(s_cs);
    if (ullChangeCount != s_ullChangeCount) {
        s_paths.clear();
        s_ullChangeCount = ullChangeCount;
    }
    if (const auto it = s_paths.find(clsid); it != s_paths.end())
        return it->second;
    // Read after the count: a change while reading makes the next call read
    // again.
    const CString path = ReadPlugInModulePath(rclsid);
    s_paths.emplace(clsid, path);
    return path;
}

// The DllGetClassObject export of the module at path, the module loaded on
// first use. Modules stay loaded, so an export once found holds for good: the
// proxy creates plug-ins for every request, and asking the system loader each
// time takes its lock, which every thread's start and end take too. A module
// or export not found is not remembered, so one installed later is found.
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
