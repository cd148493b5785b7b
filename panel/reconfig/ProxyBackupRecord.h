#pragma once

// The backup and _org records of a browser proxy item, under
// Software\Torlesk\VPIEApp: HasPrevSetting, `ProxyServer` (REG_SZ),
// `ProxyEnable`, `OurProxySetting` (the proxy text the system writes),
// `ProxyServerBackup` and `ProxyPort` (the local HTTP proxy), `PerConnFlag`
// (the connection's flags as read) and `Bound`.

#include "panel/reconfig/ItemBackupRecord.h"
#include "panel/reconfig/ProxyFields.h"

class CProxyBackupRecord : public CProxyFields<CItemBackupRecord> {
public:
    // HKCU pszPath, created when missing; throws int 0 when it cannot be had.
    explicit CProxyBackupRecord(LPCSTR pszPath);
    ~CProxyBackupRecord() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    CString m_strOurProxySetting;
    BOOL m_bOurProxySettingPresent = FALSE;
    BOOL m_bOurProxySettingChanged = FALSE;
    CString m_strProxyServerBackup;
    BOOL m_bProxyServerBackupPresent = FALSE;
    BOOL m_bProxyServerBackupChanged = FALSE;
    DWORD m_dwProxyPort = 0;
    BOOL m_bProxyPortPresent = FALSE;
    BOOL m_bProxyPortChanged = FALSE;
    DWORD m_dwPerConnFlag = 0;
    BOOL m_bPerConnFlagPresent = FALSE;
    BOOL m_bPerConnFlagChanged = FALSE;
};
