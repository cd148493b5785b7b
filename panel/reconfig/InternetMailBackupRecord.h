#pragma once

// The backup and _org records of an Internet Mail service, under
// Software\Torlesk\VPMAPIApp: HasPrevSetting, `001e6600` (REG_SZ),
// `00036650` (REG_BINARY), `POP3Proxy`, `POP3ProxyPort`, `Bound`.

#include "panel/reconfig/InternetMailRecord.h"
#include "panel/reconfig/ItemBackupRecord.h"

class CInternetMailBackupRecord : public CItemBackupRecord {
public:
    // HKCU pszPath, created when missing; throws int 0 when it cannot be had.
    explicit CInternetMailBackupRecord(LPCSTR pszPath);
    ~CInternetMailBackupRecord() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    // Takes the service's server and port, with their presence.
    void CopyServerFrom(const CInternetMailRecord& service);

    CString m_strServer; // 001e6600
    BOOL m_bServerPresent = FALSE;
    BOOL m_bServerChanged = FALSE;
    DWORD m_dwPort = 0; // 00036650
    BOOL m_bPortPresent = FALSE;
    BOOL m_bPortChanged = FALSE;
    CString m_strPOP3Proxy;
    BOOL m_bPOP3ProxyPresent = FALSE;
    BOOL m_bPOP3ProxyChanged = FALSE;
    DWORD m_dwPOP3ProxyPort = 0;
    BOOL m_bPOP3ProxyPortPresent = FALSE;
    BOOL m_bPOP3ProxyPortChanged = FALSE;
};
