/*
 * Runs the client's half of an NTLM exchange through GSSAPI and turns the results into SSPI status
 * codes. A credential is acquired first and then shared by the contexts built on it, so it lives
 * as long as the last of them. A context's first step imports the target name and makes the
 * opening message; later steps feed the server's token to the same GSSAPI context. Once GSSAPI has
 * been called, any result other than "continue" closes the context for good. A mutex in each
 * context guards this state.
 */
#include "sspi/ntlm_mechanism.h"

#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_ntlmssp.h>

namespace platform {

namespace {

gss_OID_desc g_ntlmsspOid = {GSS_NTLMSSP_OID_LENGTH, const_cast<char*>(GSS_NTLMSSP_OID_STRING)};
// Naming this one mechanism keeps GSSAPI from acquiring credentials for its default mechanism
// instead.
gss_OID_set_desc g_ntlmsspOnly = {1, &g_ntlmsspOid};

// The buffer borrows the string's bytes, so the string must outlive the GSSAPI call. The length
// leaves out the closing NUL, unlike that of NameBufferOf.
gss_buffer_desc BufferOf(const std::string& text) {
    return gss_buffer_desc{text.size(), const_cast<char*>(text.data())};
}

// A name for gss_import_name: the mechanism copies names as C strings
// (length + 1 bytes), so the buffer carries its NUL and no copy reads beyond
// it.
gss_buffer_desc NameBufferOf(const std::string& text) {
    return gss_buffer_desc{text.size() + 1, const_cast<char*>(text.c_str())};
}

// "HTTP/host[:port][/...]" as GSSAPI's host-based name "HTTP@host".
bool HostBasedName(const std::string& spn, std::string& name) {
    const size_t slash = spn.find('/');
    if (slash == 0 || slash == std::string::npos)
        return false;
    // Without a port or further path the search gives npos, and the very large count makes substr
    // run to the end of the text.
    const std::string host = spn.substr(slash + 1, spn.find_first_of(":/", slash + 1) - slash - 1);
    if (host.empty())
        return false;
    name = spn.substr(0, slash) + "@" + host;
    return true;
}

} // namespace

SECURITY_STATUS SecurityStatusFromGss(OM_uint32 major) {
    if (major == GSS_S_COMPLETE)
        return SEC_E_OK;
    if (major == GSS_S_CONTINUE_NEEDED)
        return SEC_I_CONTINUE_NEEDED;
    switch (GSS_ROUTINE_ERROR(major)) {
    case GSS_S_DEFECTIVE_TOKEN:
    case GSS_S_BAD_SIG:
    case GSS_S_DUPLICATE_TOKEN:
    case GSS_S_OLD_TOKEN:
    case GSS_S_UNSEQ_TOKEN:
    case GSS_S_GAP_TOKEN:
        return SEC_E_INVALID_TOKEN;
    case GSS_S_BAD_NAME:
    case GSS_S_BAD_NAMETYPE:
        return SEC_E_TARGET_UNKNOWN;
    case GSS_S_NO_CRED:
    case GSS_S_DEFECTIVE_CREDENTIAL:
    case GSS_S_CREDENTIALS_EXPIRED:
        return SEC_E_NO_CREDENTIALS;
    case GSS_S_BAD_MECH:
        return SEC_E_SECPKG_NOT_FOUND;
    case GSS_S_NO_CONTEXT:
        return SEC_E_INVALID_HANDLE;
    case GSS_S_UNAUTHORIZED:
        return SEC_E_LOGON_DENIED;
    // GSS_S_FAILURE lands here too; its cause is in the minor status, which this function does not
    // receive.
    default:
        return SEC_E_INTERNAL_ERROR;
    }
}

NtlmCredential::~NtlmCredential() {
    OM_uint32 minor = 0;
    if (m_cred != GSS_C_NO_CREDENTIAL)
        gss_release_cred(&minor, &m_cred);
}

SECURITY_STATUS NtlmCredential::Acquire(const std::string& user, const std::string& domain,
                                        const std::string& password, std::shared_ptr<NtlmCredential>& out) {
    const std::string qualified = domain.empty() ? user : domain + "\\" + user;
    gss_buffer_desc nameBuffer = NameBufferOf(qualified);
    OM_uint32 minor = 0;
    gss_name_t name = GSS_C_NO_NAME;
    OM_uint32 major = gss_import_name(&minor, &nameBuffer, GSS_C_NT_USER_NAME, &name);
    if (GSS_ERROR(major))
        return SEC_E_NO_CREDENTIALS;
    // The constructor is private, so make_shared cannot be used. With the object made first, its
    // destructor owns whatever handle the next call stores in it.
    std::shared_ptr<NtlmCredential> credential(new NtlmCredential);
    gss_buffer_desc passwordBuffer = BufferOf(password);
    major = gss_acquire_cred_with_password(&minor, name, &passwordBuffer, GSS_C_INDEFINITE, &g_ntlmsspOnly,
                                           GSS_C_INITIATE, &credential->m_cred, nullptr, nullptr);
    // Released before major is tested, so success and failure both free the name.
    gss_release_name(&minor, &name);
    if (GSS_ERROR(major))
        return GSS_ROUTINE_ERROR(major) == GSS_S_BAD_MECH ? SEC_E_SECPKG_NOT_FOUND : SEC_E_NO_CREDENTIALS;
    // out is assigned on success alone; a failure leaves the caller's pointer as it was.
    out = std::move(credential);
    return SEC_E_OK;
}

NtlmContext::~NtlmContext() {
    OM_uint32 minor = 0;
    // The GSSAPI context goes first: m_credential is released after this body has run, so the
    // credential outlasts the context made with it.
    if (m_context != GSS_C_NO_CONTEXT)
        gss_delete_sec_context(&minor, &m_context, GSS_C_NO_BUFFER);
    if (m_target != GSS_C_NO_NAME)
        gss_release_name(&minor, &m_target);
}

SECURITY_STATUS NtlmContext::ImportTarget(const char* pszTarget) {
    std::string name;
    if (!pszTarget || !HostBasedName(pszTarget, name))
        return SEC_E_TARGET_UNKNOWN;
    gss_buffer_desc buffer = NameBufferOf(name);
    OM_uint32 minor = 0;
    return GSS_ERROR(gss_import_name(&minor, &buffer, GSS_C_NT_HOSTBASED_SERVICE, &m_target))
               ? SEC_E_TARGET_UNKNOWN
               : SEC_E_OK;
}

SECURITY_STATUS NtlmContext::Step(const char* pszTarget, const std::vector<BYTE>& input,
                                  std::vector<BYTE>& output) {
    std::lock_guard lock(m_mutex);
    if (m_ended)
        return SEC_E_INVALID_HANDLE;
    if (!m_started) {
        const SECURITY_STATUS status = ImportTarget(pszTarget);
        // m_started is still false here, so a bad target does not use up the context and the first
        // step can be tried again.
        if (status != SEC_E_OK)
            return status;
        m_started = true;
    } else if (input.empty()) {
        // An empty token is valid at the start alone, when the server has not spoken yet.
        return SEC_E_INVALID_TOKEN;
    }
    gss_buffer_desc inputBuffer{input.size(), const_cast<BYTE*>(input.data())};
    gss_buffer_desc outputBuffer{0, nullptr};
    OM_uint32 minor = 0;
    // The call creates m_context on the first step and advances it on later ones.
    const OM_uint32 major = gss_init_sec_context(&minor, m_credential->Handle(), &m_context, m_target,
                                                 &g_ntlmsspOid, 0, 0, GSS_C_NO_CHANNEL_BINDINGS, &inputBuffer,
                                                 nullptr, &outputBuffer, nullptr, nullptr);
    const auto* bytes = static_cast<const BYTE*>(outputBuffer.value);
    // The bytes are copied out before GSSAPI's buffer is released. A result without a token gives
    // an empty range and clears output.
    output.assign(bytes, bytes + outputBuffer.length);
    gss_release_buffer(&minor, &outputBuffer);
    const SECURITY_STATUS status = SecurityStatusFromGss(major);
    // Success ends the exchange as failure does, so a further step gets SEC_E_INVALID_HANDLE.
    if (status != SEC_I_CONTINUE_NEEDED)
        m_ended = true;
    return status;
}

void NtlmContext::Spend() {
    // Waits for a running Step to finish before closing the context.
    std::lock_guard lock(m_mutex);
    m_ended = true;
}

} // namespace platform
