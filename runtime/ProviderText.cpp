/*
 * Formats the provider line from a machine-wide registry name, with a built-in name as the
 * fallback, and reuses the formatted line once the registry has supplied one.
 */
#include "runtime/ProviderText.h"

#include <platform/registry.h>

namespace {

// At most 255 characters and the NUL.
constexpr DWORD kNameBuffer = 256;

} // namespace

CProviderText::CProviderText() : m_bProviderFound(FALSE), m_strProvider("Velorix Technologies") {}

void CProviderText::GetProvidedByText(CString& strText) {
    if (!m_bProviderFound) {
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\AppNames", 0, KEY_READ, &hKey) ==
            ERROR_SUCCESS) {
            // The query may fill all 256 bytes without a NUL; the extra zeroed byte still ends the
            // text. Longer data fails the query and leaves the fallback in place.
            char szName[kNameBuffer + 1] = {};
            DWORD dwType = 0, cb = kNameBuffer;
            if (RegQueryValueExA(hKey, "ClientProviderName", nullptr, &dwType,
                                 reinterpret_cast<BYTE*>(szName), &cb) == ERROR_SUCCESS &&
                (dwType == REG_SZ || dwType == REG_EXPAND_SZ)) {
                m_strProvider = szName;
                m_bProviderFound = TRUE;
            }
            RegCloseKey(hKey);
        }
        m_strProvidedBy.Format("This Software is provided by %s", m_strProvider.GetString());
    }
    strText = m_strProvidedBy;
}
