#pragma once

// The browser (Internet Explorer 4 to 6) as a configurable program: one item
// for the LAN settings and, from version 5, one per dial-up entry of the
// default phonebook. Enabling routes http through the local HTTP proxy and
// keeps the user's proxies for the other protocols.
//
// The internet library's option calls and the dial-up library's listing are
// loaded at run time, as a system may lack them; the entry points belong to
// this object (its items use them) and the libraries are freed with it. The
// browser's key is only read here; a missing one is a browser not installed.

#include "panel/reconfig/ConfigurableApp.h"
#include "panel/reconfig/SubKeyList.h"

#include <platform/com.h>
#include <platform/wininet.h>

class CIEProxyApp : public CConfigurableApp {
public:
    using PFNINTERNETQUERYOPTIONA = decltype(&InternetQueryOptionA);
    using PFNINTERNETSETOPTIONA = decltype(&InternetSetOptionA);

    // Program key HKCU Software\Microsoft\Windows\CurrentVersion, own key
    // Software\Torlesk\VPIEApp.
    CIEProxyApp();
    ~CIEProxyApp() override;

    // 0 with or without items; 1 when the program key has no subkeys.
    HRESULT LoadItems(DWORD dwReserved, LPCSTR pszDisplayName) override;

    // The decimal number at the start of the version text.
    int GetMajorVersion() const;
    // Null when the internet library or the call is missing.
    PFNINTERNETQUERYOPTIONA GetQueryOption() const { return m_pfnQueryOption; }
    PFNINTERNETSETOPTIONA GetSetOption() const { return m_pfnSetOption; }
    // Where a dial-up entry's item keeps its proxy values: our own key.
    CString GetDialUpRecordKey(LPCSTR pszEntry) const;

private:
    // The items of the phonebook's entries: 0, or 1 when the dial-up library
    // or its listing is missing or the listing fails.
    HRESULT LoadDialUpItems();
    // An entry's name can name its item's keys: no '\', and no backup key
    // of another item (the LAN's, or another entry's followed by "_org").
    static bool IsUsableEntryName(const CString& strName, const CString* pNames, int nNames);

    CSubKeyList m_programKeys;
    HMODULE m_hInternet = nullptr;
    HMODULE m_hRemoteAccess = nullptr;
    PFNINTERNETQUERYOPTIONA m_pfnQueryOption = nullptr;
    PFNINTERNETSETOPTIONA m_pfnSetOption = nullptr;
};
