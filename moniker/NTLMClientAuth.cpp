/*
 * Runs the client's side of an NTLM exchange as a small state machine over one SSPI credential and
 * one context. GetAuthString takes the lock and picks the step by m_nState: Start gets an
 * identity, acquires the credential and makes the first token, and Answer decodes the server's
 * token and makes the reply. Both go through Step, which calls the provider and writes the header
 * text. Start must have succeeded before Answer can run, as Answer continues the context made
 * there.
 */
#include "moniker/NTLMClientAuth.h"

#include "moniker/AuthChallenge.h"
#include "moniker/PasswordPrompt.h"

#include <vector>

namespace {

constexpr char kScheme[] = "NTLM ";

unsigned char* Bytes(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

} // namespace

CNTLMClientAuth::CNTLMClientAuth(std::string strKey, PSecurityFunctionTableA pFuncs)
    : CClientAuth(std::move(strKey)), m_pFuncs(pFuncs) {}

// The context was made from the credential, so it goes first. The flags matter because either
// handle may never have been obtained.
CNTLMClientAuth::~CNTLMClientAuth() {
    if (m_bContext)
        m_pFuncs->DeleteSecurityContext(&m_hContext);
    if (m_bCredential)
        m_pFuncs->FreeCredentialsHandle(&m_hCredential);
}

// Has an effect only before Start acquires the credential; after that the exchange goes on with
// the identity it began with.
void CNTLMClientAuth::SetIdentity(const SPasswordAnswer& identity) {
    std::lock_guard lock(m_mutex);
    m_strUser = identity.strUser;
    m_strPassword = identity.strPassword;
    m_strDomain = identity.strDomain;
    m_bHaveIdentity = true;
}

bool CNTLMClientAuth::GetIdentity(SPasswordAnswer& identity) {
    std::lock_guard lock(m_mutex);
    if (!m_bHaveIdentity)
        return false;
    identity.strUser = m_strUser;
    identity.strPassword = m_strPassword;
    identity.strDomain = m_strDomain;
    return true;
}

HRESULT CNTLMClientAuth::GetAuthString(const std::string& szInAuth, std::string& szAuthString,
                                       const std::string& szHost, const std::string&) {
    // Held through the whole step, the password dialog included. The mutex is not recursive, so
    // Start, Answer and Step must not call GetState, SetIdentity or GetIdentity.
    std::lock_guard lock(m_mutex);
    switch (m_nState) {
    case 0:
        return Start(szHost, szAuthString);
    case 1:
        return Answer(szInAuth, szAuthString);
    case 2:
        // The reply has already been made; szAuthString is left as the caller passed it.
        return S_OK;
    default:
        return E_FAIL;
    }
}

HRESULT CNTLMClientAuth::Start(const std::string& szHost, std::string& szAuthString) {
    // An identity once set or typed is kept, so a second Start on this object does not ask again.
    if (!m_bHaveIdentity) {
        SPasswordAnswer answer;
        const HRESULT hr = AskNTLMPassword(szHost, answer);
        // S_FALSE from a cancelled dialog also leaves here, with the state still 0 and no identity
        // stored.
        if (hr != S_OK)
            return hr;
        m_strUser = answer.strUser;
        m_strPassword = answer.strPassword;
        m_strDomain = answer.strDomain;
        m_bHaveIdentity = true;
    }
    // The structure holds bare pointers into the member strings, with lengths in characters and no
    // terminator counted.
    SEC_WINNT_AUTH_IDENTITY_A identity{Bytes(m_strUser),
                                       static_cast<ULONG>(m_strUser.size()),
                                       Bytes(m_strDomain),
                                       static_cast<ULONG>(m_strDomain.size()),
                                       Bytes(m_strPassword),
                                       static_cast<ULONG>(m_strPassword.size()),
                                       SEC_WINNT_AUTH_IDENTITY_ANSI};
    if (m_pFuncs->AcquireCredentialsHandleA(nullptr, const_cast<char*>("NTLM"), SECPKG_CRED_OUTBOUND, nullptr,
                                            &identity, nullptr, nullptr, &m_hCredential,
                                            &m_tsExpiry) != SEC_E_OK)
        return S_OK; // as before: no text, the browser sees the server's answer
    m_bCredential = true;
    // The provider authenticates to a named service: the web server's.
    m_strTarget = "HTTP/" + HostWithoutPort(szHost);
    // Any other status leaves the state at 0, so the next call comes to Start and not to Answer.
    if (Step(nullptr, szAuthString) == SEC_I_CONTINUE_NEEDED)
        m_nState = 1;
    return S_OK;
}

HRESULT CNTLMClientAuth::Answer(const std::string& szInAuth, std::string& szAuthString) {
    // The server's token: the challenge without its scheme word.
    const size_t at = szInAuth.find_first_not_of(" \t", szInAuth.find_first_of(" \t"));
    // "NTLM TlRM" gives at = 5, the start of the token. A bare "NTLM" has no blank, both searches
    // give npos, and the exchange fails here.
    if (GetAuthScheme(szInAuth) != AUTH_NTLM || at == std::string::npos)
        return E_FAIL;
    const std::string strToken = szInAuth.substr(at);
    std::vector<BYTE> token(CBase64::MaxDecodedSize(strToken.size()) + 1);
    const size_t cbToken = m_Base64.Decode(strToken.c_str(), token.data(), token.size());
    // Empty or undecodable text must not reach the provider as a token.
    if (cbToken == 0)
        return E_FAIL;
    SecBuffer input{static_cast<ULONG>(cbToken), SECBUFFER_TOKEN, token.data()};
    SecBufferDesc inputDesc{SECBUFFER_VERSION, 1, &input};
    switch (Step(&inputDesc, szAuthString)) {
    case SEC_I_CONTINUE_NEEDED:
        // The provider expects more from the server, but the reply in szAuthString is still to be
        // sent.
        m_nState = 2;
        return S_OK;
    case SEC_E_OK:
        m_nState = 3;
        return S_OK;
    // The state stays 1 after a failure, and szAuthString is untouched.
    default:
        return E_FAIL;
    }
}

SECURITY_STATUS CNTLMClientAuth::Step(SecBufferDesc* pInput, std::string& szAuthString) {
    std::vector<BYTE> token(TOKEN_BUFFER_SIZE);
    SecBuffer output{TOKEN_BUFFER_SIZE, SECBUFFER_TOKEN, token.data()};
    SecBufferDesc outputDesc{SECBUFFER_VERSION, 1, &output};
    // The first call passes no existing context and receives a new one in m_hContext; later calls
    // pass that same handle in and out, so the provider carries on the same exchange.
    const SECURITY_STATUS status = m_pFuncs->InitializeSecurityContextA(
        &m_hCredential, m_bContext ? &m_hContext : nullptr, m_strTarget.data(), ISC_REQ_EXTENDED_ERROR, 0,
        m_bContext ? 0 : SECURITY_NATIVE_DREP, pInput, 0, &m_hContext, &outputDesc, &m_ulContextAttributes,
        &m_tsExpiry);
    // Only these two statuses leave a usable context and token. m_bContext set here makes the next
    // call a continuation and has the destructor delete the context.
    if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) {
        m_bContext = true;
        // The provider has set cbBuffer to the token's real length, so the rest of the 1024 bytes
        // is not encoded.
        szAuthString = kScheme + std::string(m_Base64.Encode(token.data(), output.cbBuffer));
    }
    return status;
}
