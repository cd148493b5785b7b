#pragma once

// The record of HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\ThinClient as the
// moniker reads it: the accelerator server and the number of connection
// slots. Read when built; throws int 0 when the key can be neither opened
// nor created (see runtime/RegistrySettings.h).

#include "runtime/RegistrySettings.h"

class CMonikerSettings : public CRegistrySettings {
public:
    CMonikerSettings();
    ~CMonikerSettings() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    const CString& GetServer() const { return m_strServer; }
    DWORD GetServerPort() const { return m_dwServerPort; }
    // 0 when absent: the pipe manager then uses its default.
    DWORD GetMaxConnection() const { return m_dwMaxConnection; }

private:
    CString m_strServer;
    BOOL m_bServerPresent = FALSE;
    BOOL m_bServerChanged = FALSE;
    DWORD m_dwServerPort = 0;
    BOOL m_bServerPortPresent = FALSE;
    BOOL m_bServerPortChanged = FALSE;
    CString m_strErrMsg; // read only; nothing uses it
    BOOL m_bErrMsgPresent = FALSE;
    BOOL m_bErrMsgChanged = FALSE;
    DWORD m_dwMaxConnection = 0;
    BOOL m_bMaxConnectionPresent = FALSE;
    BOOL m_bMaxConnectionChanged = FALSE;
};
