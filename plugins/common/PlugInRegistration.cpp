/*
 * Registers a plug-in under HKEY_LOCAL_MACHINE, with its description as the default value of its
 * own key and its module's path as that of the InprocServer32 subkey. Registering and removing
 * both get the key from PlugInKey, so they address the same entry.
 */
#include "plugins/common/PlugInRegistration.h"

#include <platform/registry.h>

#include <string>

namespace vxplugin {

namespace {

bool SetDefaultText(const std::string& path, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // A null value name selects the key's default value, and the size counts the terminating zero.
    const LSTATUS status =
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

} // namespace

std::string PlugInKey(REFCLSID clsid) {
    OLECHAR wide[CHARS_IN_GUID];
    StringFromGUID2(clsid, wide, CHARS_IN_GUID);
    // The last character is the terminator and is left out.
    return "SOFTWARE\\Torlesk\\PlugIns\\" + std::string(wide, wide + CHARS_IN_GUID - 1);
}

HRESULT RegisterPlugIn(REFCLSID clsid, const char* pszDescription, const void* pModuleAddress) {
    HMODULE module = nullptr;
    char path[MAX_PATH] = {};
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCSTR>(pModuleAddress),
                            &module))
        return SELFREG_E_CLASS;
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    // A length equal to the buffer size means the path was cut off.
    if (length == 0 || length >= sizeof path)
        return SELFREG_E_CLASS;
    const std::string key = PlugInKey(clsid);
    if (!SetDefaultText(key, pszDescription) || !SetDefaultText(key + "\\InprocServer32", path))
        return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT UnregisterPlugIn(REFCLSID clsid) {
    // The result is ignored, so removing an absent entry still succeeds.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, PlugInKey(clsid).c_str());
    return S_OK;
}

} // namespace vxplugin
