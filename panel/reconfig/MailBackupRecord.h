#pragma once

// The backup and _org records of a mail account (Outlook Express, Outlook
// 97/98, 2000 and 2002): HasPrevSetting, `SMTP Server` (REG_SZ), `SMTP
// Port`, `POP3 Server`, `POP3 Port`, `Bound`, under the program's own key.

#include "panel/reconfig/ItemBackupRecord.h"
#include "panel/reconfig/MailAccountValues.h"

class CMailBackupRecord : public CItemBackupRecord {
public:
    // HKCU pszPath, created when missing; throws int 0 when it cannot be had.
    explicit CMailBackupRecord(LPCSTR pszPath);
    ~CMailBackupRecord() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    // Takes the account's servers and ports, with their presence.
    void CopyServersFrom(const CMailAccountValues& account);

    CString m_strSMTPServer;
    BOOL m_bSMTPServerPresent = FALSE;
    BOOL m_bSMTPServerChanged = FALSE;
    DWORD m_dwSMTPPort = 0;
    BOOL m_bSMTPPortPresent = FALSE;
    BOOL m_bSMTPPortChanged = FALSE;
    CString m_strPOP3Server;
    BOOL m_bPOP3ServerPresent = FALSE;
    BOOL m_bPOP3ServerChanged = FALSE;
    DWORD m_dwPOP3Port = 0;
    BOOL m_bPOP3PortPresent = FALSE;
    BOOL m_bPOP3PortChanged = FALSE;
};
