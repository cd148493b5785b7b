/*
 * Opens the settings key once, reads both bounds through one helper and closes the key again. A
 * key that cannot be opened is passed on as null, so both bounds then take their defaults.
 */
#include "client/proxy/LoginBounds.h"

#include "comm/ServerConnection.h"

#include <platform/registry.h>

namespace {

DWORD ReadMilliseconds(HKEY hKey, const char* pszName, DWORD dwDefault) {
    DWORD dwValue = 0;
    DWORD dwType = 0;
    DWORD cbValue = sizeof dwValue;
    // The null test comes first and keeps a missing key from the query; type and size are checked
    // before the value is used.
    if (!hKey ||
        RegQueryValueExA(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbValue) !=
            ERROR_SUCCESS ||
        dwType != REG_DWORD || cbValue != sizeof dwValue || dwValue == 0)
        return dwDefault;
    return dwValue;
}

} // namespace

VP_LoginBounds ReadLoginBounds() {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\RadiusAuth", 0, KEY_READ, &hKey) !=
        ERROR_SUCCESS)
        hKey = nullptr;
    const VP_LoginBounds bounds = {ReadMilliseconds(hKey, "LoginTimeout", VP_DEFAULT_LOGIN_TIMEOUT),
                                   ReadMilliseconds(hKey, "LoginLockTimeout", VP_DEFAULT_LOGIN_LOCK_TIMEOUT)};
    if (hKey)
        RegCloseKey(hKey);
    return bounds;
}
