// VxPanel's four exports. Only the module itself holds them; its tests link
// the rest of the panel as a library.
#include "panel/VxPanelLib.h"
#include "panel/auth/AuthUI.h"
#include "panel/module/ClassFactory.h"
#include "panel/module/ModuleLock.h"
#include "panel/module/Registration.h"

#include <optional>
#include <string>

namespace {

CClassFactory g_authUIFactory(&CAuthUI::CreateInstance);

// The full path of this module, found from an address inside it.
std::optional<std::string> ThisModulePath() {
    HMODULE hModule = nullptr;
    char szPath[MAX_PATH] = {};
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(&g_authUIFactory), &hModule))
        return std::nullopt;
    const DWORD dwLength = GetModuleFileNameA(hModule, szPath, sizeof szPath);
    if (dwLength == 0 || dwLength >= sizeof szPath)
        return std::nullopt;
    return std::string(szPath, dwLength);
}

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_AuthUI)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_authUIFactory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() {
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    const std::optional<std::string> path = ThisModulePath();
    return path ? RegisterPanelClasses(*path) : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
    return UnregisterPanelClasses();
}
