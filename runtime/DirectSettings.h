#pragma once

// The settings record of HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\Client\DirectSettings:
// direct Mode and the proxy that direct connections go through.
// Read when built, written by Exchange(TRUE, FALSE, FALSE); see
// runtime/RegistrySettings.h.

#include "runtime/RegistrySettings.h"

class CDirectSettings : public CRegistrySettings {
public:
    // Throws int 0 when the key can be neither opened nor created.
    CDirectSettings();
    ~CDirectSettings() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    DWORD m_dwProxyEnable = 0;
    BOOL m_bProxyEnablePresent = FALSE;
    BOOL m_bProxyEnableChanged = FALSE;
    CString m_strProxy;
    BOOL m_bProxyPresent = FALSE;
    BOOL m_bProxyChanged = FALSE;
    DWORD m_dwProxyPort = 0;
    BOOL m_bProxyPortPresent = FALSE;
    BOOL m_bProxyPortChanged = FALSE;
    DWORD m_dwDirectModeEnabled = 0;
    BOOL m_bDirectModeEnabledPresent = FALSE;
    BOOL m_bDirectModeEnabledChanged = FALSE;
    DWORD m_dwDirectModeExists = 0;
    BOOL m_bDirectModeExistsPresent = FALSE;
    BOOL m_bDirectModeExistsChanged = FALSE;
};
