/*
 * Answers the COM exports from the description that ThisModule() returns, keeping no state of its
 * own between calls. Creation searches the class list by CLSID; registration and unregistration
 * walk the same list and name their keys through PlugInKey, so what one writes the other finds.
 */
#include "pluginmodule/PlugInModule.h"

#include <platform/kernel.h>
#include <platform/registry.h>

#include <optional>

namespace vxplugin {

namespace {

const char kPlugIns[] = "SOFTWARE\\Torlesk\\PlugIns\\";

// The full path of the module this code is linked into, found from this
// function's own address: it has internal linkage, so the address is this
// module's even when another loaded module exports the same names.
std::optional<std::string> ModulePath() {
    HMODULE module = nullptr;
    char path[MAX_PATH] = {};
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ModulePath),
                            &module))
        return std::nullopt;
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    // A length equal to the buffer size means the path was cut short, and a cut path must not be
    // registered.
    if (length == 0 || length >= sizeof path)
        return std::nullopt;
    return std::string(path, length);
}

// Creates the key if it is missing and sets its unnamed value, which a null value name selects.
bool SetDefaultText(const std::string& path, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // REG_SZ data includes its terminator, hence the size plus one. The status is kept so that the
    // key is closed on success and failure alike.
    const LSTATUS status =
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

std::string PlugInKey(REFCLSID clsid) {
    return kPlugIns + RegistryForm(clsid);
}

} // namespace

std::string RegistryForm(REFGUID guid) {
    OLECHAR wide[CHARS_IN_GUID];
    StringFromGUID2(guid, wide, CHARS_IN_GUID);
    // CHARS_IN_GUID counts the terminator, which is dropped here. The rest is hex digits, dashes
    // and braces, so narrowing each character loses nothing.
    return std::string(wide, wide + CHARS_IN_GUID - 1);
}

} // namespace vxplugin

using vxplugin::ThisModule;

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // *ppv is already null at this point, so a class that is not found leaves no stale pointer
    // with the caller.
    for (const vxplugin::PlugInClass& c : ThisModule().classes) {
        if (c.clsid == rclsid)
            return c.create(riid, ppv);
    }
    return ThisModule().unknownClass;
}

STDAPI DllCanUnloadNow() {
    return S_FALSE;
}

STDAPI DllRegisterServer() {
    const std::optional<std::string> path = vxplugin::ModulePath();
    if (!path)
        return SELFREG_E_CLASS;
    for (const vxplugin::PlugInClass& c : ThisModule().classes) {
        const std::string key = vxplugin::PlugInKey(c.clsid);
        if (!vxplugin::SetDefaultText(key, c.description) ||
            !vxplugin::SetDefaultText(key + "\\InprocServer32", *path))
            return SELFREG_E_CLASS;
    }
    // An empty std::function throws when called, so it is tested first. The module's own keys come
    // last and are not attempted once a class key has failed.
    if (ThisModule().registerMore && !ThisModule().registerMore())
        return SELFREG_E_CLASS;
    return S_OK;
}

STDAPI DllUnregisterServer() {
    if (ThisModule().unregisterMore)
        ThisModule().unregisterMore();
    // The result of each deletion is ignored, so a key that is already gone does not stop the
    // others from being removed.
    for (const vxplugin::PlugInClass& c : ThisModule().classes)
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, vxplugin::PlugInKey(c.clsid).c_str());
    return S_OK;
}
