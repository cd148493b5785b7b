/*
 * Walks the profiles and loads one item for each that has an Internet Mail section; profiles
 * without one, or whose key cannot be opened, are skipped, and the first failing item ends the
 * walk.
 */
#include "panel/reconfig/MapiInternetMailApp.h"

#include "panel/reconfig/InternetMailSection.h"
#include "panel/reconfig/MapiInternetMailItem.h"

CMapiInternetMailApp::CMapiInternetMailApp(LPCSTR pszProfilesRoot)
    : CConfigurableApp(pszProfilesRoot, "Software\\Torlesk\\VPMAPIApp") {}

HRESULT CMapiInternetMailApp::LoadItems(DWORD, LPCSTR pszDisplayName) {
    m_strDisplayName = pszDisplayName;
    m_profiles.Open(HKEY_CURRENT_USER, GetProgramKey());
    if (m_profiles.GetCount() == 0)
        return 1;
    for (int i = 0; i < m_profiles.GetCount(); ++i) {
        const CString strSection = FindInternetMailSection(m_profiles.GetKey(), m_profiles.GetAt(i));
        if (strSection.IsEmpty())
            continue;
        HKEY hProfile = nullptr;
        if (RegOpenKeyExA(m_profiles.GetKey(), m_profiles.GetAt(i), 0, KEY_READ, &hProfile) != ERROR_SUCCESS)
            continue;
        const HRESULT hr =
            AddItem([] { return std::make_unique<CMapiInternetMailItem>(); }, hProfile, strSection);
        // Closed before the result is tested, so the early return leaks no key; items cannot use
        // this handle after AddItem.
        RegCloseKey(hProfile);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
