#pragma once

// The settings record of HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\Client\MAILSettings:
// mail acceleration: the quality factor and the mail servers.
// Read when built, written by Exchange(TRUE, FALSE, FALSE); see
// runtime/RegistrySettings.h.

#include "runtime/RegistrySettings.h"

class CMAILSettings : public CRegistrySettings {
public:
    // Throws int 0 when the key can be neither opened nor created.
    CMAILSettings();
    ~CMAILSettings() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    DWORD m_dwQF = 0;
    BOOL m_bQFPresent = FALSE;
    BOOL m_bQFChanged = FALSE;
    CString m_strSMTPServer;
    BOOL m_bSMTPServerPresent = FALSE;
    BOOL m_bSMTPServerChanged = FALSE;
    DWORD m_dwSMTPServerPort = 0;
    BOOL m_bSMTPServerPortPresent = FALSE;
    BOOL m_bSMTPServerPortChanged = FALSE;
    CString m_strPOP3Server;
    BOOL m_bPOP3ServerPresent = FALSE;
    BOOL m_bPOP3ServerChanged = FALSE;
    DWORD m_dwPOP3ServerPort = 0;
    BOOL m_bPOP3ServerPortPresent = FALSE;
    BOOL m_bPOP3ServerPortChanged = FALSE;
    CString m_strServer;
    BOOL m_bServerPresent = FALSE;
    BOOL m_bServerChanged = FALSE;
};
