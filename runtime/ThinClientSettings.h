#pragma once

// The settings record of HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\ThinClient:
// browser-side acceleration: switch, quality factor and server.
// Read when built, written by Exchange(TRUE, FALSE, FALSE); see
// runtime/RegistrySettings.h.

#include "runtime/RegistrySettings.h"

class CThinClientSettings : public CRegistrySettings {
public:
    // Throws int 0 when the key can be neither opened nor created.
    CThinClientSettings();
    ~CThinClientSettings() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    DWORD m_dwQF = 0;
    BOOL m_bQFPresent = FALSE;
    BOOL m_bQFChanged = FALSE;
    DWORD m_dwAccelOn = 0;
    BOOL m_bAccelOnPresent = FALSE;
    BOOL m_bAccelOnChanged = FALSE;
    CString m_strServer;
    BOOL m_bServerPresent = FALSE;
    BOOL m_bServerChanged = FALSE;
    DWORD m_dwServerPort = 0;
    BOOL m_bServerPortPresent = FALSE;
    BOOL m_bServerPortChanged = FALSE;
    CString m_strErrMsg;
    BOOL m_bErrMsgPresent = FALSE;
    BOOL m_bErrMsgChanged = FALSE;
};
