#pragma once

// The backup and _org records of a mail account (Outlook Express, Outlook
// 97/98, 2000 and 2002): HasPrevSetting, `SMTP Server` (REG_SZ), `SMTP
// Port`, `POP3 Server`, `POP3 Port`, `Bound`, under the program's own key.

#include "panel/reconfig/ItemBackupRecord.h"
#include "panel/reconfig/MailServerFields.h"

class CMailBackupRecord : public CMailServerFields<CItemBackupRecord> {
public:
    // HKCU pszPath, created when missing; throws int 0 when it cannot be had.
    explicit CMailBackupRecord(LPCSTR pszPath);
    ~CMailBackupRecord() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;
};
