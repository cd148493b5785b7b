#pragma once

// The browser's LAN settings. Its proxy values are the browser's own
// (HKCU ...\CurrentVersion\Internet Settings `ProxyServer`, `ProxyEnable`);
// from version 5 its flags are the LAN's per-connection options. Its name is
// "LAN Settings", which also names its backup keys.

#include "panel/reconfig/ProxyItem.h"

class CLanProxyItem : public CProxyItem {
public:
    HRESULT Apply() override;
    HRESULT Restore() override;
    // Opens the program record at the program key's pszName (given as
    // "Internet Settings"), the backups, and reads the LAN's options.
    HRESULT Load(CConfigurableApp* pApp, HKEY hProgramKey, LPCSTR pszName, DWORD dwExtra) override;
    // Below version 5 nothing is read (0).
    HRESULT ReadConnectionOptions(LPCSTR pszConnection) override;

    // By the browser's version: below 4 nothing; 4 the values and the
    // settings-changed notice (E_FAIL when refused, 1 without the call); 5 and
    // later the values and the LAN's flags (1 without the call or when
    // refused, before anything changes). The values change in memory only.
    HRESULT SetProxySettings(LPCSTR pszConnection, DWORD dwFlags, LPCSTR pszProxy);

private:
    int m_nMajorVersion = 0;
};
