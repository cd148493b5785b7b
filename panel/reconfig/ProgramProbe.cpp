/*
 * Reads one text value through a short-lived settings object, turning a missing key's exception
 * into an empty string.
 */
#include "panel/reconfig/ProgramProbe.h"

CProgramProbe::CProgramProbe(LPCSTR pszKey, LPCSTR pszValue) : m_strValue(pszValue) {
    OpenExisting(HKEY_LOCAL_MACHINE, pszKey);
}

CProgramProbe::~CProgramProbe() {
    Exchange(FALSE, FALSE, TRUE);
}

void CProgramProbe::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, m_strValue, m_strText, m_bTextPresent,
                  m_bTextChanged);
}

CString ProbeText(LPCSTR pszKey, LPCSTR pszValue) {
    try {
        // The text is copied into the result before the temporary probe is destroyed at the end of
        // the statement.
        return CProgramProbe(pszKey, pszValue).m_strText;
    } catch (...) {
        return CString();
    }
}
