#include "panel/reconfig/ProxyProgramRecord.h"

CProxyProgramRecord::CProxyProgramRecord(HKEY hParent, LPCSTR pszPath) {
    WriteChangedOnly(TRUE);
    Open(hParent, pszPath);
}

CProxyProgramRecord::~CProxyProgramRecord() {
    Exchange(FALSE, FALSE, TRUE);
}

void CProxyProgramRecord::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "ProxyServer", m_strProxyServer,
                  m_bProxyServerPresent, m_bProxyServerChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "ProxyEnable", m_dwProxyEnable,
                  m_bProxyEnablePresent, m_bProxyEnableChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "User Agent", m_strUserAgent, m_bUserAgentPresent,
                  m_bUserAgentChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Bound", m_dwBound, m_bBoundPresent,
                  m_bBoundChanged);
}
