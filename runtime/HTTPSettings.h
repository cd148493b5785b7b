#pragma once

// The settings record of HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\Client\HTTPSettings:
// web acceleration: the local proxy port and the accelerator server.
// Read when built, written by Exchange(TRUE, FALSE, FALSE); see
// runtime/RegistrySettings.h.

#include "runtime/RegistrySettings.h"

class CHTTPSettings : public CRegistrySettings {
public:
    // Throws int 0 when the key can be neither opened nor created.
    CHTTPSettings();
    ~CHTTPSettings() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    DWORD m_dwQF = 0;
    BOOL m_bQFPresent = FALSE;
    BOOL m_bQFChanged = FALSE;
    DWORD m_dwClientPort = 0;
    BOOL m_bClientPortPresent = FALSE;
    BOOL m_bClientPortChanged = FALSE;
    DWORD m_dwServerPort = 0;
    BOOL m_bServerPortPresent = FALSE;
    BOOL m_bServerPortChanged = FALSE;
    CString m_strServer;
    BOOL m_bServerPresent = FALSE;
    BOOL m_bServerChanged = FALSE;
    BOOL m_bEnabled = FALSE;
    BOOL m_bEnabledPresent = FALSE;
    BOOL m_bEnabledChanged = FALSE;
};
