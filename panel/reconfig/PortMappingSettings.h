#pragma once

// HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\Client\MAILSettings\PortMapping: the
// machine-wide mask of the local mail-port slots in use (bit i = slot i) and
// the first port of the block (0 or missing: 9000). Only the port manager
// changes the mask, under the port-mapping lock (PortMappingLock.h).

#include "runtime/RegistrySettings.h"

class CPortMappingSettings : public CRegistrySettings {
public:
    // Throws int 0 when the key can be neither opened nor created.
    CPortMappingSettings();
    ~CPortMappingSettings() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    DWORD m_dwAvailPorts = 0;
    BOOL m_bAvailPortsPresent = FALSE;
    BOOL m_bAvailPortsChanged = FALSE;
    DWORD m_dwBasePort = 0;
    BOOL m_bBasePortPresent = FALSE;
    BOOL m_bBasePortChanged = FALSE;
};
