#pragma once

// HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\Client\MAILSettings as the programs
// page and the uninstall read it: the local SMTP and POP3 proxy ports.

#include "runtime/RegistrySettings.h"

class CMailPortSettings : public CRegistrySettings {
public:
    // Throws int 0 when the key can be neither opened nor created.
    CMailPortSettings();
    ~CMailPortSettings() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    DWORD m_dwSMTPClientPort = 0;
    BOOL m_bSMTPClientPortPresent = FALSE;
    BOOL m_bSMTPClientPortChanged = FALSE;
    DWORD m_dwPOP3ClientPort = 0;
    BOOL m_bPOP3ClientPortPresent = FALSE;
    BOOL m_bPOP3ClientPortChanged = FALSE;
};
