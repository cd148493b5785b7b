/*
 * Holds a registry key open and collects its subkey names, each passed through AcceptSubKey first.
 * Opening again drops the former key and names.
 */
#include "panel/reconfig/SubKeyList.h"

namespace {

// The names are read into a buffer of this many bytes, their NUL included.
constexpr DWORD kNameBuffer = 50;

} // namespace

CSubKeyList::~CSubKeyList() {
    if (m_hKey)
        RegCloseKey(m_hKey);
}

HRESULT CSubKeyList::Open(HKEY hRoot, LPCSTR pszPath) {
    if (m_hKey)
        RegCloseKey(m_hKey);
    m_names.clear();
    if (RegOpenKeyExA(hRoot, pszPath, 0, KEY_READ, &m_hKey) != ERROR_SUCCESS) {
        // The old handle is already closed; left in place, it would be closed again by the
        // destructor or the next Open.
        m_hKey = nullptr;
        return E_FAIL;
    }
    return EnumSubKeys();
}

HRESULT CSubKeyList::EnumSubKeys() {
    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szName[kNameBuffer];
        // Set anew each round, because the call replaces it with the length of the name read.
        DWORD cchName = kNameBuffer;
        const LONG lResult =
            RegEnumKeyExA(m_hKey, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr);
        if (lResult == ERROR_NO_MORE_ITEMS)
            return S_OK;
        if (lResult != ERROR_SUCCESS)
            return E_FAIL;
        if (AcceptSubKey(szName) == 0)
            m_names.emplace_back(szName);
    }
}

int CSubKeyList::AcceptSubKey(LPCSTR) {
    return 0;
}
