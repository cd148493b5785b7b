#pragma once

// The NTLM package on GSSAPI's NTLMSSP mechanism (gss-ntlmssp): outbound
// credentials from a user, domain and password, and the client's side of one
// exchange (negotiate, then authenticate in answer to the server's
// challenge). The tokens are the raw NTLM messages that HTTP carries.

#include <platform/sspi.h>

#include <gssapi/gssapi.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class NtlmCredential {
public:
    NtlmCredential(const NtlmCredential&) = delete;
    NtlmCredential& operator=(const NtlmCredential&) = delete;
    ~NtlmCredential();

    // "domain\user" (or the user alone without a domain) and its password;
    // SEC_E_OK with the credential in out, or the failure.
    static SECURITY_STATUS Acquire(const std::string& user, const std::string& domain,
                                   const std::string& password, std::shared_ptr<NtlmCredential>& out);

    gss_cred_id_t Handle() const { return m_cred; }

private:
    NtlmCredential() = default;
    gss_cred_id_t m_cred = GSS_C_NO_CREDENTIAL;
};

class NtlmContext {
public:
    explicit NtlmContext(std::shared_ptr<NtlmCredential> credential) : m_credential(std::move(credential)) {}
    NtlmContext(const NtlmContext&) = delete;
    NtlmContext& operator=(const NtlmContext&) = delete;
    ~NtlmContext();

    // One step: the server's token (empty at the start) in, the next message
    // out. The target ("HTTP/host") is needed for the first step only.
    // SEC_I_CONTINUE_NEEDED or SEC_E_OK with the token, or the failure.
    SECURITY_STATUS Step(const char* pszTarget, const std::vector<BYTE>& input, std::vector<BYTE>& output);
    // Marks the exchange as ended for good (a token that could not be handed
    // out cannot be made again).
    void Spend();

private:
    SECURITY_STATUS ImportTarget(const char* pszTarget);

    std::mutex m_mutex; // a context steps for one caller at a time
    std::shared_ptr<NtlmCredential> m_credential;
    gss_name_t m_target = GSS_C_NO_NAME;
    gss_ctx_id_t m_context = GSS_C_NO_CONTEXT;
    bool m_started = false;
    bool m_ended = false;
};

// The provider's answer for a GSSAPI result.
SECURITY_STATUS SecurityStatusFromGss(OM_uint32 major);

} // namespace platform
