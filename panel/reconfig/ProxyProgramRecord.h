#pragma once

// The browser's proxy values that the reconfiguration reads and writes:
// `ProxyServer` (REG_SZ), `ProxyEnable` (REG_DWORD, 1 or 0), `User Agent`
// (REG_SZ, never set here) and `Bound`. For the LAN it is the browser's own
// key, HKCU ...\CurrentVersion\Internet Settings; for a dial-up entry a key
// of the system's own. It runs in the changed-only mode: the browser's key
// gets only the values the system changes.

#include "panel/reconfig/ProxyFields.h"

class CProxyProgramRecord : public CProxyFields<CRegistrySettings> {
public:
    // hParent\pszPath; throws int 0 when it can be had neither for writing
    // nor for reading.
    CProxyProgramRecord(HKEY hParent, LPCSTR pszPath);
    ~CProxyProgramRecord() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    CString m_strUserAgent;
    BOOL m_bUserAgentPresent = FALSE;
    BOOL m_bUserAgentChanged = FALSE;
    DWORD m_dwBound = 0;
    BOOL m_bBoundPresent = FALSE;
    BOOL m_bBoundChanged = FALSE;
};
