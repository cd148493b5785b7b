#pragma once

// The settings record of HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\AppNames:
// the product's names.
// Read when built, written by Exchange(TRUE, FALSE, FALSE); see
// runtime/RegistrySettings.h.

#include "runtime/RegistrySettings.h"

class CAppNamesSettings : public CRegistrySettings {
public:
    // Throws int 0 when the key can be neither opened nor created.
    CAppNamesSettings();
    ~CAppNamesSettings() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    CString m_strClientAppName;
    BOOL m_bClientAppNamePresent = FALSE;
    BOOL m_bClientAppNameChanged = FALSE;
};
