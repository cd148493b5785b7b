/*
 * Finds the browser's connections and makes an item for each, the LAN first. LoadItems checks for
 * the settings key and the version, loads the option calls, adds the LAN item and may then go on
 * to LoadDialUpItems. The version has to be set before LoadItems, which decides by it what to look
 * for. The option calls are fetched before the first item is made, because items reach them
 * through this object.
 */
#include "panel/reconfig/IEProxyApp.h"

#include "panel/reconfig/DialUpProxyItem.h"
#include "panel/reconfig/LanProxyItem.h"

#include <platform/ras.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kInternetSettings = "Internet Settings";
constexpr const char* kLanSettings = "LAN Settings";
constexpr const char* kOrgSuffix = "_org";
// The phonebook is read into this many entries; more fail the listing.
constexpr DWORD kPhonebookEntries = 10;

} // namespace

CIEProxyApp::CIEProxyApp()
    : CConfigurableApp("Software\\Microsoft\\Windows\\CurrentVersion", "Software\\Torlesk\\VPIEApp") {}

// This body runs before the base class destroys the items, so an item's destructor must not use
// the option calls.
CIEProxyApp::~CIEProxyApp() {
    if (m_hInternet)
        FreeLibrary(m_hInternet);
    if (m_hRemoteAccess)
        FreeLibrary(m_hRemoteAccess);
}

int CIEProxyApp::GetMajorVersion() const {
    // Parsing stops at the first character that is not a digit, so "5.50" gives 5. Text without a
    // leading number gives 0, which LoadItems treats as too old.
    return std::atoi(GetVersion());
}

CString CIEProxyApp::GetDialUpRecordKey(LPCSTR pszEntry) const {
    return GetOwnKey() + "\\Connections\\" + pszEntry;
}

HRESULT CIEProxyApp::LoadItems(DWORD, LPCSTR pszDisplayName) {
    m_strDisplayName = pszDisplayName;
    m_programKeys.Open(HKEY_CURRENT_USER, GetProgramKey());
    if (m_programKeys.GetCount() == 0)
        return 1;
    bool bFound = false;
    for (int i = 0; i < m_programKeys.GetCount() && !bFound; ++i)
        bFound = m_programKeys.GetAt(i) == kInternetSettings;
    if (!bFound || GetMajorVersion() < 4)
        return S_OK;

    if (!m_hInternet)
        m_hInternet = LoadLibraryA("WinInet.dll");
    if (m_hInternet) {
        m_pfnQueryOption =
            reinterpret_cast<PFNINTERNETQUERYOPTIONA>(GetProcAddress(m_hInternet, "InternetQueryOptionA"));
        m_pfnSetOption =
            reinterpret_cast<PFNINTERNETSETOPTIONA>(GetProcAddress(m_hInternet, "InternetSetOptionA"));
    }
    // AddItem also returns S_OK for an item it dropped, so only the count shows whether the LAN
    // item was kept.
    const int nBefore = GetItemCount();
    if (FAILED(AddItem([] { return std::make_unique<CLanProxyItem>(); }, m_programKeys.GetKey(),
                       kInternetSettings)))
        return E_FAIL;
    if (GetItemCount() == nBefore)
        return S_OK; // the LAN item did not load: the dial-up items are not looked for
    // A result of 1 means that the phonebook could not be listed; the LAN item still stands, so
    // only E_FAIL is passed on.
    if (GetMajorVersion() > 4 && m_pfnQueryOption && m_pfnSetOption)
        return LoadDialUpItems() == E_FAIL ? E_FAIL : S_OK;
    return S_OK;
}

HRESULT CIEProxyApp::LoadDialUpItems() {
    if (!m_hRemoteAccess)
        m_hRemoteAccess = LoadLibraryA("Rasapi32.dll");
    const auto pfnEnumEntries =
        m_hRemoteAccess
            ? reinterpret_cast<decltype(&RasEnumEntriesA)>(GetProcAddress(m_hRemoteAccess, "RasEnumEntriesA"))
            : nullptr;
    if (!pfnEnumEntries)
        return 1;
    RASENTRYNAMEA entries[kPhonebookEntries] = {};
    // The call reads the structure size from the first entry to learn which layout the caller
    // uses.
    entries[0].dwSize = sizeof(RASENTRYNAMEA);
    DWORD cbEntries = sizeof entries, dwCount = 0;
    if (pfnEnumEntries(nullptr, nullptr, entries, &cbEntries, &dwCount) != 0)
        return 1;
    // All names are gathered before any item is made, since each is checked against the whole
    // list, later entries included.
    CString names[kPhonebookEntries];
    for (DWORD i = 0; i < dwCount; ++i)
        names[i] = entries[i].szEntryName;
    for (DWORD i = 0; i < dwCount; ++i) {
        if (!IsUsableEntryName(names[i], names, static_cast<int>(dwCount)))
            continue;
        if (FAILED(AddItem([] { return std::make_unique<CDialUpProxyItem>(); }, nullptr, names[i])))
            return E_FAIL;
    }
    return S_OK;
}

bool CIEProxyApp::IsUsableEntryName(const CString& strName, const CString* pNames, int nNames) {
    // A backslash would split the name into two key levels.
    if (strName.IsEmpty() || strName.Find('\\') >= 0 || strName.CompareNoCase(kLanSettings) == 0)
        return false;
    // For "Work_org" the stem length is 8 - 4 = 4 and the stem is "Work": the name is refused only
    // if an entry "Work" exists too, whose backup key it would share. Names shorter than the
    // suffix are accepted at once.
    const int nStem = strName.GetLength() - static_cast<int>(std::strlen(kOrgSuffix));
    if (nStem < 0 || strName.Mid(nStem).CompareNoCase(kOrgSuffix) != 0)
        return true;
    const CString strStem = strName.Left(nStem);
    if (strStem.CompareNoCase(kLanSettings) == 0)
        return false;
    // The stem is shorter than the name it came from, so an entry cannot match itself here.
    for (int i = 0; i < nNames; ++i)
        if (strStem.CompareNoCase(pNames[i]) == 0)
            return false;
    return true;
}
