#pragma once

// One mail account of Outlook Express, Outlook 97/98 or 2000 (and, through
// CMapiAccountItem, Outlook 2002). Enabling gives each of the account's
// servers a local port of its own (PortManager.h) and points the account at
// the local proxy's endpoints with those ports; an account with only a POP3
// or only an SMTP server maps only that side. Disabling takes the mappings
// back, both checked first, and gives the account its own values back, a
// value it did not have being taken out again. A failed enabling gives back
// the port it took.
//
// Its name is the account's key name ("00000001"), which also names its
// backup keys; it shows as its `Account Name`, or the key name when that is
// empty.

#include "panel/reconfig/ConfigurableItem.h"
#include "panel/reconfig/MailAccountValues.h"
#include "panel/reconfig/MailBackupRecord.h"

#include <memory>

class CPortManager;

class CMailAccountItem : public CConfigurableItem {
public:
    BOOL IsValid() override;
    HRESULT Apply() override;
    HRESULT Restore() override;
    HRESULT SaveOurSetting() override;
    HRESULT SaveOriginal() override;
    BOOL IsBound() override;
    BOOL IsOurSettingActive() override;
    HRESULT GetStatus() override;
    HRESULT Load(CConfigurableApp* pApp, HKEY hProgramKey, LPCSTR pszName, DWORD dwExtra) override;
    CString GetName() override;

protected:
    // The account's record in its program's format.
    virtual std::unique_ptr<CMailAccountValues> OpenProgramRecord(HKEY hProgramKey, LPCSTR pszAccount);
    CItemBackupRecord* GetBackupRecord() override { return m_pBackup.get(); }

private:
    CPortManager& Ports() const;
    // The POP3 values after the mappings were released: from a mapping still
    // in use, else from _org. S_OK, or 1 for a mapping whose data is short.
    HRESULT RestorePOP3Values();

    std::unique_ptr<CMailAccountValues> m_pProgram;
    std::unique_ptr<CMailBackupRecord> m_pBackup;
    std::unique_ptr<CMailBackupRecord> m_pOrg;
};
