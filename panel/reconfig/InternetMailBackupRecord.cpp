#include "panel/reconfig/InternetMailBackupRecord.h"

#include "panel/reconfig/RecordValue.h"

CInternetMailBackupRecord::CInternetMailBackupRecord(LPCSTR pszPath) {
    OpenBackup(pszPath);
}

CInternetMailBackupRecord::~CInternetMailBackupRecord() {
    Exchange(FALSE, FALSE, TRUE);
}

void CInternetMailBackupRecord::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "HasPrevSetting", m_dwHasPrevSetting,
                  m_bHasPrevSettingPresent, m_bHasPrevSettingChanged);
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
}

void CInternetMailBackupRecord::CopyServerFrom(const CInternetMailRecord& service) {
    CopyValue(*this, "001e6600", service.m_strServer, service.m_bServerPresent, m_strServer, m_bServerPresent,
              m_bServerChanged);
    CopyValue(*this, "00036650", service.m_dwPort, service.m_bPortPresent, m_dwPort, m_bPortPresent,
              m_bPortChanged);
}
