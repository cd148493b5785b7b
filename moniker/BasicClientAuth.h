#pragma once

// Basic authentication for one realm of one host: the password dialog
// (filled in from the saved site credentials of that host's realm), then the
// same "Basic" text for every later request, without asking again.

#include "moniker/ClientAuth.h"

class CSSPIManager;

class CBasicClientAuth : public CClientAuth {
public:
    // strKey names the host and the realm; the saved site credentials are
    // kept under it.
    CBasicClientAuth(std::string strKey, CSSPIManager& manager);

    // State 0: S_FALSE for an empty realm or a cancelled dialog; otherwise
    // the text, cached. Later states: the cached text, E_FAIL without one.
    HRESULT GetAuthString(const std::string& szInAuth, std::string& szAuthString, const std::string& szHost,
                          const std::string& szRealm) override;

private:
    CSSPIManager& m_manager;
    std::string m_strUser;
    std::string m_strPassword;
};
