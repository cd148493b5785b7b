#pragma once

// The Windows Messaging "Internet Mail" service across all MAPI profiles
// (Outlook 97/98): one CMapiInternetMailItem per profile that has the
// service, with its backups under Software\Torlesk\VPMAPIApp. The profiles
// are only read; a missing root is a program not installed.

#include "panel/reconfig/ConfigurableApp.h"
#include "panel/reconfig/SubKeyList.h"

class CMapiInternetMailApp : public CConfigurableApp {
public:
    // pszProfilesRoot: the profiles root (MapiProfiles.h) under HKCU.
    explicit CMapiInternetMailApp(LPCSTR pszProfilesRoot);

    // 0, or 1 when there is no profile; E_FAIL when an item cannot be made.
    HRESULT LoadItems(DWORD dwReserved, LPCSTR pszDisplayName) override;

private:
    CSubKeyList m_profiles;
};
