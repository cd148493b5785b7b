#pragma once

// The Windows Messaging "Internet Mail" service of one MAPI profile. It
// talks to one mail server on the standard ports only, so enabling maps the
// server to the standard ports 25 and 110 of the local machine (one server
// at a time holds them; a second profile on the same server shares them)
// and points the service at the local host. Its name is the hexadecimal
// name of the service's section, which names its backup keys; it shows as
// `001e6607`.

#include "panel/reconfig/ConfigurableItem.h"
#include "panel/reconfig/InternetMailBackupRecord.h"
#include "panel/reconfig/InternetMailRecord.h"

#include <memory>

class CPortManager;

class CMapiInternetMailItem : public CConfigurableItem {
public:
    BOOL IsValid() override;
    // E_INVALIDARG for a friendly server, a server that no mapping can hold,
    // or standard ports held by another server (a port taken is given back).
    HRESULT Apply() override;
    // Both standard-port mappings are checked before either is released.
    HRESULT Restore() override;
    HRESULT SaveOurSetting() override;
    HRESULT SaveOriginal() override;
    BOOL IsBound() override;
    BOOL IsOurSettingActive() override;
    HRESULT GetStatus() override;
    HRESULT Load(CConfigurableApp* pApp, HKEY hProgramKey, LPCSTR pszName, DWORD dwExtra) override;
    CString GetName() override;

protected:
    CItemBackupRecord* GetBackupRecord() override { return m_pBackup.get(); }

private:
    CPortManager& Ports() const;
    HRESULT SaveInto(CInternetMailBackupRecord& target, DWORD dwHasPrevSetting);

    std::unique_ptr<CInternetMailRecord> m_pProgram;
    std::unique_ptr<CInternetMailBackupRecord> m_pBackup;
    std::unique_ptr<CInternetMailBackupRecord> m_pOrg;
};
