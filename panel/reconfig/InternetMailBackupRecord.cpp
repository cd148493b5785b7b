/*
 * Opens a backup key and passes its values through one Exchange routine, with the service's values
 * between the two marks.
 */
#include "panel/reconfig/InternetMailBackupRecord.h"

CInternetMailBackupRecord::CInternetMailBackupRecord(LPCSTR pszPath) {
    OpenBackup(pszPath);
}

CInternetMailBackupRecord::~CInternetMailBackupRecord() {
    // The clear pass has to run while this class's fields and its Exchange override still exist.
    Exchange(FALSE, FALSE, TRUE);
}

void CInternetMailBackupRecord::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "HasPrevSetting", m_dwHasPrevSetting,
                  m_bHasPrevSettingPresent, m_bHasPrevSettingChanged);
    ExchangeService(pass);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Bound", m_dwBound, m_bBoundPresent,
                  m_bBoundChanged);
}
