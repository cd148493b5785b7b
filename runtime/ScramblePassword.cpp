/*
 * Fetches the scrambling key from the registry and applies it to text. ScramblePassword works on a
 * copy through ScramblePasswordInPlace.
 */
#include "runtime/ScramblePassword.h"

#include <platform/registry.h>

#include <cstring>

CString GetScrambleKey() {
    CString sKey = SCRAMBLE_DEFAULT_KEY;
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\RadiusAuth", 0, KEY_QUERY_VALUE,
                      &hKey) != ERROR_SUCCESS)
        return sKey;
    char szValue[64] = {};
    DWORD dwType = 0;
    // One byte is held back so that the zeroed buffer still ends in a zero for strlen when the
    // stored value has none.
    DWORD cbValue = sizeof(szValue) - 1;
    if (RegQueryValueExA(hKey, "ScrambleKey", nullptr, &dwType, reinterpret_cast<BYTE*>(szValue), &cbValue) ==
            ERROR_SUCCESS &&
        dwType == REG_SZ && std::strlen(szValue) == SCRAMBLE_KEY_LENGTH)
        sKey = szValue;
    RegCloseKey(hKey);
    return sKey;
}

CString ScramblePassword(const char* pszText, const char* pszKey) {
    CString sText(pszText);
    ScramblePasswordInPlace(sText, pszKey);
    return sText;
}

void ScramblePasswordInPlace(CString& sText, const char* pszKey) {
    const size_t cchKey = pszKey ? std::strlen(pszKey) : 0;
    // Without a key the text stays as it is, and the modulo below never divides by zero.
    if (cchKey == 0)
        return;
    char* pch = sText.GetBuffer();
    const int cch = sText.GetLength();
    for (int i = 0; i < cch; ++i) {
        const char k = pszKey[static_cast<size_t>(i) % cchKey];
        // Byte 0x41 under key byte 0x03 becomes 0x42, and a second pass gives 0x41 again.
        if (pch[i] != k)
            pch[i] = static_cast<char>(pch[i] ^ k);
    }
}
