#include "panel/reconfig/InternetMailRecord.h"

CInternetMailRecord::CInternetMailRecord(HKEY hProfileKey, LPCSTR pszSection) {
    WriteChangedOnly(TRUE);
    Open(hProfileKey, pszSection);
}

CInternetMailRecord::~CInternetMailRecord() {
    Exchange(FALSE, FALSE, TRUE);
}

void CInternetMailRecord::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "001e6600", m_strServer, m_bServerPresent,
                  m_bServerChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeBinary, "00036650", m_dwPort, m_bPortPresent,
                  m_bPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "POP3Proxy", m_strPOP3Proxy, m_bPOP3ProxyPresent,
                  m_bPOP3ProxyChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeBinary, "POP3ProxyPort", m_dwPOP3ProxyPort,
                  m_bPOP3ProxyPortPresent, m_bPOP3ProxyPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Bound", m_dwBound, m_bBoundPresent,
                  m_bBoundChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "001e6607", m_strDisplayName,
                  m_bDisplayNamePresent, m_bDisplayNameChanged);
}
