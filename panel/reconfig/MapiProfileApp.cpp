/*
 * Builds the accounts path and the backup path of one profile for the base class, and makes the
 * items that the base class asks for.
 */
#include "panel/reconfig/MapiProfileApp.h"

#include "panel/reconfig/MapiAccountItem.h"
#include "panel/reconfig/MapiProfiles.h"

CMapiProfileApp::CMapiProfileApp(LPCSTR pszProfilesRoot, LPCSTR pszProfile)
    : CAccountManagerApp(CString(pszProfilesRoot) + "\\" + pszProfile + "\\" + kOutlook2002Accounts,
                         CString("Software\\Torlesk\\VPOutlook02App\\") + pszProfile) {}

std::unique_ptr<CConfigurableItem> CMapiProfileApp::NewItem() {
    return std::make_unique<CMapiAccountItem>();
}
