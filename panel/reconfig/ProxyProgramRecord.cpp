/*
 * Opens the record in changed-only mode and runs each value through one exchange routine, steered
 * by three flags.
 */
#include "panel/reconfig/ProxyProgramRecord.h"

CProxyProgramRecord::CProxyProgramRecord(HKEY hParent, LPCSTR pszPath) {
    WriteChangedOnly(TRUE);
    Open(hParent, pszPath);
}

CProxyProgramRecord::~CProxyProgramRecord() {
    // Called here because from the base destructor the call would no longer reach this override.
    Exchange(FALSE, FALSE, TRUE);
}

void CProxyProgramRecord::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeProxy(pass);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "User Agent", m_strUserAgent, m_bUserAgentPresent,
                  m_bUserAgentChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Bound", m_dwBound, m_bBoundPresent,
                  m_bBoundChanged);
}
