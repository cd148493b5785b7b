#pragma once

// HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\Client\HTTPSettings as the programs
// page and the uninstall read it: the local HTTP proxy port and whether web
// acceleration is on.

#include "runtime/RegistrySettings.h"

class CHTTPPortSettings : public CRegistrySettings {
public:
    // Throws int 0 when the key can be neither opened nor created.
    CHTTPPortSettings();
    ~CHTTPPortSettings() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    DWORD m_dwClientPort = 0;
    BOOL m_bClientPortPresent = FALSE;
    BOOL m_bClientPortChanged = FALSE;
    DWORD m_dwEnabled = 0;
    BOOL m_bEnabledPresent = FALSE;
    BOOL m_bEnabledChanged = FALSE;
};
