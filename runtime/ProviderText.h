#pragma once

// The About page's line naming the service provider. A distributor sets the
// name in HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\AppNames, value
// ClientProviderName; until it is found there, every call looks again.

#include <platform/cstring.h>
#include <platform/types.h>

class CProviderText {
public:
    CProviderText();

    // "This Software is provided by <provider>".
    void GetProvidedByText(CString& strText);

private:
    BOOL m_bProviderFound;
    CString m_strProvidedBy;
    CString m_strProvider;
};
