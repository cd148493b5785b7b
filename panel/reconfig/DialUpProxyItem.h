#pragma once

// One dial-up entry of the browser: its flags and proxy text are the entry's
// per-connection options. Its program record is a key of the system's own
// (Software\Torlesk\VPIEApp\Connections\<entry>), holding the proxy values
// last read or set; its name, the entry's, names its backup keys.

#include "panel/reconfig/ProxyItem.h"

class CDialUpProxyItem : public CProxyItem {
public:
    HRESULT Apply() override;
    HRESULT Restore() override;
    HRESULT Load(CConfigurableApp* pApp, HKEY hProgramKey, LPCSTR pszName, DWORD dwExtra) override;
    HRESULT ReadConnectionOptions(LPCSTR pszConnection) override;

    // The entry's flags and proxy text: 0, or 1 without the call or when it
    // is refused.
    HRESULT SetDialUpProxy(LPCSTR pszConnection, DWORD dwFlags, LPCSTR pszProxy);

protected:
    void CopyProxyServer(CProxyBackupRecord& target) const override;
};
