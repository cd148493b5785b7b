/*
 * Loads the security library on first demand and hands every later caller the same function table.
 */
#include "moniker/SecurityInterface.h"

#include "runtime/WinErrorException.h"

#include <platform/com.h>

#include <mutex>

namespace {

PSecurityFunctionTableA LoadSecurityInterface() {
    HMODULE hModule = LoadLibraryA("security.dll");
    if (!hModule)
        ThrowLastError("LoadLibrary");
    auto pfnInit =
        reinterpret_cast<INIT_SECURITY_INTERFACE_A>(GetProcAddress(hModule, "InitSecurityInterfaceA"));
    if (!pfnInit)
        ThrowLastError("GetProcAddress");
    // The table belongs to the library, so the module is not released; unloading it would leave
    // the kept pointer dangling.
    PSecurityFunctionTableA pTable = pfnInit();
    if (!pTable)
        ThrowLastError("InitSecurityInterface");
    return pTable;
}

} // namespace

PSecurityFunctionTableA GetSecurityInterface() {
    // A failure is tried again at the next use, as the library may appear.
    static std::mutex mutex;
    static PSecurityFunctionTableA pTable = nullptr;
    std::lock_guard lock(mutex);
    // Loading happens under the lock, so simultaneous first callers load once.
    if (!pTable)
        pTable = LoadSecurityInterface();
    return pTable;
}
