#pragma once

// The Outlook 2002 accounts of one MAPI profile: the subkeys of the
// profile's accounts section, one CMapiAccountItem each, with their backups
// under Software\Torlesk\VPOutlook02App\<profile>.

#include "panel/reconfig/AccountManagerApp.h"

class CMapiProfileApp : public CAccountManagerApp {
public:
    // pszProfilesRoot: the profiles root (MapiProfiles.h) under HKCU.
    CMapiProfileApp(LPCSTR pszProfilesRoot, LPCSTR pszProfile);

protected:
    std::unique_ptr<CConfigurableItem> NewItem() override;
};
