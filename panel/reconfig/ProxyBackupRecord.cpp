/*
 * Exchanges the values of a proxy backup with the registry in one pass. The record is layered: the
 * saved and bound marks come from the backup base, the proxy text and its enable value from
 * CProxyFields, and the rest from this class.
 */
#include "panel/reconfig/ProxyBackupRecord.h"

CProxyBackupRecord::CProxyBackupRecord(LPCSTR pszPath) {
    OpenBackup(pszPath);
}

CProxyBackupRecord::~CProxyBackupRecord() {
    Exchange(FALSE, FALSE, TRUE);
}

void CProxyBackupRecord::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "HasPrevSetting", m_dwHasPrevSetting,
                  m_bHasPrevSettingPresent, m_bHasPrevSettingChanged);
    // The two proxy values shared with the program record go through the template's own exchange,
    // in the same pass mode as the others.
    ExchangeProxy(pass);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "OurProxySetting", m_strOurProxySetting,
                  m_bOurProxySettingPresent, m_bOurProxySettingChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "ProxyServerBackup", m_strProxyServerBackup,
                  m_bProxyServerBackupPresent, m_bProxyServerBackupChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "ProxyPort", m_dwProxyPort, m_bProxyPortPresent,
                  m_bProxyPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "PerConnFlag", m_dwPerConnFlag,
                  m_bPerConnFlagPresent, m_bPerConnFlagChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Bound", m_dwBound, m_bBoundPresent,
                  m_bBoundChanged);
}
