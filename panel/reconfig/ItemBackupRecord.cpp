#include "panel/reconfig/ItemBackupRecord.h"

void CItemBackupRecord::OpenBackup(LPCSTR pszPath) {
    WriteChangedOnly(TRUE);
    Open(HKEY_CURRENT_USER, pszPath);
}

LONG CItemBackupRecord::WriteSaved(DWORD dwHasPrevSetting) {
    // Written whatever the members held: the key may lack them.
    m_dwHasPrevSetting = dwHasPrevSetting;
    m_bHasPrevSettingChanged = TRUE;
    m_dwBound = 1;
    m_bBoundChanged = TRUE;
    return Write();
}

LONG CItemBackupRecord::WriteUnbound() {
    SetDword(0, &m_dwBound, &m_bBoundChanged);
    return Write();
}
