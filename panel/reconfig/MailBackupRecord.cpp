/*
 * Ties a mail account's saved servers and ports, with their two marks, to a key under HKCU, the
 * texts as REG_SZ.
 */
#include "panel/reconfig/MailBackupRecord.h"

CMailBackupRecord::CMailBackupRecord(LPCSTR pszPath) {
    OpenBackup(pszPath);
}

CMailBackupRecord::~CMailBackupRecord() {
    // Runs while this class's override can still be reached; in a base destructor it no longer
    // could.
    Exchange(FALSE, FALSE, TRUE);
}

void CMailBackupRecord::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "HasPrevSetting", m_dwHasPrevSetting,
                  m_bHasPrevSettingPresent, m_bHasPrevSettingChanged);
    ExchangeServers(pass, &CRegistrySettings::ExchangeString);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Bound", m_dwBound, m_bBoundPresent,
                  m_bBoundChanged);
}
