#pragma once

// NTLM through the security provider: the negotiate message after the
// password dialog (or with the identity of an earlier exchange with the same
// host), then the authenticate message in answer to the server's challenge.

#include "moniker/ClientAuth.h"

#include <platform/sspi.h>

struct SPasswordAnswer;

class CNTLMClientAuth : public CClientAuth {
public:
    CNTLMClientAuth(std::string strKey, PSecurityFunctionTableA pFuncs);
    ~CNTLMClientAuth() override;

    // szInAuth "NTLM" starts an exchange, "NTLM <token>" answers the
    // server's challenge. E_FAIL when the exchange cannot go on.
    HRESULT GetAuthString(const std::string& szInAuth, std::string& szAuthString, const std::string& szHost,
                          const std::string& szRealm) override;

    // The identity to start with instead of asking; false when none.
    void SetIdentity(const SPasswordAnswer& identity);
    bool GetIdentity(SPasswordAnswer& identity);

    static constexpr ULONG TOKEN_BUFFER_SIZE = 1024;

private:
    HRESULT Start(const std::string& szHost, std::string& szAuthString);
    HRESULT Answer(const std::string& szInAuth, std::string& szAuthString);
    // One step of the context; the token made goes into szAuthString.
    SECURITY_STATUS Step(SecBufferDesc* pInput, std::string& szAuthString);

    std::string m_strUser;
    std::string m_strPassword;
    std::string m_strDomain;
    bool m_bHaveIdentity = false;
    std::string m_strTarget;

    PSecurityFunctionTableA m_pFuncs;
    CredHandle m_hCredential{};
    bool m_bCredential = false;
    TimeStamp m_tsExpiry{};
    CtxtHandle m_hContext{};
    bool m_bContext = false;
    ULONG m_ulContextAttributes = 0;
};
