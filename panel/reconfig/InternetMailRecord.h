#pragma once

// The Windows Messaging "Internet Mail" service of one MAPI profile, its
// service section's values: `001e6600` (REG_SZ, the mail server), `00036650`
// (a 4-byte REG_BINARY number), `POP3Proxy` (REG_SZ) and `POP3ProxyPort`
// (REG_BINARY), which are carried but never set, `Bound`, and `001e6607`
// (REG_SZ, the name shown for the service). Changed-only mode: the profile
// gets only the values the system changes.

#include "panel/reconfig/InternetMailFields.h"

class CInternetMailRecord : public CInternetMailFields<CRegistrySettings> {
public:
    // The section under the profile's key; throws int 0 when it can be had
    // neither for writing nor for reading.
    CInternetMailRecord(HKEY hProfileKey, LPCSTR pszSection);
    ~CInternetMailRecord() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    DWORD m_dwBound = 0;
    BOOL m_bBoundPresent = FALSE;
    BOOL m_bBoundChanged = FALSE;
    CString m_strDisplayName; // 001e6607
    BOOL m_bDisplayNamePresent = FALSE;
    BOOL m_bDisplayNameChanged = FALSE;
};
