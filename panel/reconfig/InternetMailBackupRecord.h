#pragma once

// The backup and _org records of an Internet Mail service, under
// Software\Torlesk\VPMAPIApp: HasPrevSetting, `001e6600` (REG_SZ),
// `00036650` (REG_BINARY), `POP3Proxy`, `POP3ProxyPort`, `Bound`.

#include "panel/reconfig/InternetMailFields.h"
#include "panel/reconfig/ItemBackupRecord.h"

class CInternetMailBackupRecord : public CInternetMailFields<CItemBackupRecord> {
public:
    // HKCU pszPath, created when missing; throws int 0 when it cannot be had.
    explicit CInternetMailBackupRecord(LPCSTR pszPath);
    ~CInternetMailBackupRecord() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;
};
