/*
 * Binds one mail service section to members in changed-only mode: the constructor opens it,
 * Exchange passes each value on, and the destructor runs the clearing pass.
 */
#include "panel/reconfig/InternetMailRecord.h"

CInternetMailRecord::CInternetMailRecord(HKEY hProfileKey, LPCSTR pszSection) {
    WriteChangedOnly(TRUE);
    Open(hProfileKey, pszSection);
}

CInternetMailRecord::~CInternetMailRecord() {
    // Made here because a virtual call from a base destructor would not reach this override.
    Exchange(FALSE, FALSE, TRUE);
}

void CInternetMailRecord::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeService(pass);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Bound", m_dwBound, m_bBoundPresent,
                  m_bBoundChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "001e6607", m_strDisplayName,
                  m_bDisplayNamePresent, m_bDisplayNameChanged);
}
