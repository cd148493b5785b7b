#pragma once

// The base of the two records an item keeps under its program's own key
// (HKCU Software\Torlesk\VP...App): the backup record (named by the item, the
// program's values as they stood right after the system changed them) and
// the _org record (the item's name followed by "_org", the values from
// before). Both carry HasPrevSetting (1 in the backup, 0 in _org) and Bound
// (1 while the system's values are in force). They run in the changed-only
// mode, so that a value the program did not have stays absent in _org and
// is taken out again when restored.

#include "runtime/RegistrySettings.h"

class CItemBackupRecord : public CRegistrySettings {
public:
    // After the values are copied in: Bound 1 and HasPrevSetting as given,
    // then the record is written; the first error of the write.
    LONG WriteSaved(DWORD dwHasPrevSetting);
    // Bound 0, then the record is written; the first error of the write.
    LONG WriteUnbound();

    DWORD m_dwHasPrevSetting = 0;
    BOOL m_bHasPrevSettingPresent = FALSE;
    BOOL m_bHasPrevSettingChanged = FALSE;
    DWORD m_dwBound = 0;
    BOOL m_bBoundPresent = FALSE;
    BOOL m_bBoundChanged = FALSE;

protected:
    // The derived record's constructor: the key under HKCU, created when
    // missing; throws int 0 when it cannot be had.
    void OpenBackup(LPCSTR pszPath);
};
