#pragma once

// A probe of another program's installation: one REG_SZ value of a key in
// the machine's hive (the browser's `Version`, Outlook Express's `MediaVer`,
// an Office version's `Internet Mail`, Windows Messaging's `MAPIXVER`). The
// key is only looked at: a probe of a program that is not installed creates
// nothing and reads empty.

#include "runtime/RegistrySettings.h"

class CProgramProbe : public CRegistrySettings {
public:
    // Throws int 0 when the key is missing.
    CProgramProbe(LPCSTR pszKey, LPCSTR pszValue);
    ~CProgramProbe() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    CString m_strText;
    BOOL m_bTextPresent = FALSE;
    BOOL m_bTextChanged = FALSE;

private:
    CString m_strValue;
};

// The probe's text, empty when the key or the value is missing.
CString ProbeText(LPCSTR pszKey, LPCSTR pszValue);
