// The provider's table and its four served calls, on the NTLM package.
#include "sspi/ntlm_mechanism.h"
#include "sspi/security_handles.h"

#include <strings.h>

#include <cstring>
#include <limits>

namespace {

using platform::NtlmContext;
using platform::NtlmCredential;

// dwUpper of each kind of handle.
constexpr ULONG_PTR kCredentialKind = 0x43524544; // "CRED"
// The differing kinds make two separate tables, each with its own numbering, so a credential and a
// context may share an id and still be told apart by dwUpper.
constexpr ULONG_PTR kContextKind = 0x43545854;    // "CTXT"
using Credentials = platform::SecurityHandles<NtlmCredential, kCredentialKind>;
using Contexts = platform::SecurityHandles<NtlmContext, kContextKind>;

// The length decides how much is copied, so the text needs no closing NUL. A null pointer gives an
// empty string whatever the length says.
std::string Text(const unsigned char* text, ULONG length) {
    return text ? std::string(reinterpret_cast<const char*>(text), length) : std::string();
}

// The largest time value stands for "does not expire"; callers may pass null when they do not want
// it.
void SetNever(PTimeStamp ptsExpiry) {
    if (ptsExpiry)
        ptsExpiry->QuadPart = std::numeric_limits<LONGLONG>::max();
}

// The first buffer of the kind, or null.
SecBuffer* FindToken(PSecBufferDesc pDesc) {
    if (!pDesc || !pDesc->pBuffers)
        return nullptr;
    // The upper bits of BufferType carry flags such as SECBUFFER_READONLY, so 0x80000002 still
    // counts as a token (2) after masking.
    for (ULONG i = 0; i < pDesc->cBuffers; ++i)
        if ((pDesc->pBuffers[i].BufferType & 0xFFFF) == SECBUFFER_TOKEN)
            return &pDesc->pBuffers[i];
    return nullptr;
}

SecurityFunctionTableA MakeTable() {
    // Entries not assigned below stay null, so a program must not call through them.
    SecurityFunctionTableA table{};
    table.dwVersion = SECURITY_SUPPORT_PROVIDER_INTERFACE_VERSION;
    table.AcquireCredentialsHandleA = &AcquireCredentialsHandleA;
    table.FreeCredentialsHandle = &FreeCredentialsHandle;
    table.InitializeSecurityContextA = &InitializeSecurityContextA;
    table.DeleteSecurityContext = &DeleteSecurityContext;
    return table;
}

} // namespace

PSecurityFunctionTableA InitSecurityInterfaceA() {
    // Built once, on first use, and kept for the life of the process; callers share the same
    // pointer.
    static SecurityFunctionTableA table = MakeTable();
    return &table;
}

SECURITY_STATUS AcquireCredentialsHandleA(LPSTR, LPSTR pszPackage, ULONG fCredentialUse, void*,
                                          void* pAuthData, SEC_GET_KEY_FN, void*, PCredHandle phCredential,
                                          PTimeStamp ptsExpiry) {
    // The package is checked before the other arguments, so a wrong name decides the result even
    // when they are bad too. Case does not matter.
    if (!pszPackage || strcasecmp(pszPackage, "NTLM") != 0)
        return SEC_E_SECPKG_NOT_FOUND;
    if (!phCredential)
        return SEC_E_INVALID_PARAMETER;
    if (fCredentialUse != SECPKG_CRED_OUTBOUND)
        return SEC_E_UNSUPPORTED_FUNCTION;
    const auto* identity = static_cast<const SEC_WINNT_AUTH_IDENTITY_A*>(pAuthData);
    // A null identity asks for the logged-on user, for whom there is no password to pass on.
    if (!identity)
        return SEC_E_NO_CREDENTIALS;
    // The flags must equal the ANSI value exactly, because Text reads the strings as single bytes.
    if (identity->Flags != SEC_WINNT_AUTH_IDENTITY_ANSI)
        return SEC_E_INVALID_PARAMETER;
    std::shared_ptr<NtlmCredential> credential;
    const SECURITY_STATUS status = NtlmCredential::Acquire(
        Text(identity->User, identity->UserLength), Text(identity->Domain, identity->DomainLength),
        Text(identity->Password, identity->PasswordLength), credential);
    // On failure neither the caller's handle nor the expiry has been written.
    if (status != SEC_E_OK)
        return status;
    *phCredential = Credentials::Instance().Add(std::move(credential));
    SetNever(ptsExpiry);
    return SEC_E_OK;
}

SECURITY_STATUS FreeCredentialsHandle(PCredHandle phCredential) {
    // This drops the table's reference. Contexts keep the credential itself alive, but their next
    // step still needs a credential handle that is in the table.
    return Credentials::Instance().Remove(phCredential) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

SECURITY_STATUS InitializeSecurityContextA(PCredHandle phCredential, PCtxtHandle phContext,
                                           char* pszTargetName, ULONG, ULONG, ULONG, PSecBufferDesc pInput,
                                           ULONG, PCtxtHandle phNewContext, PSecBufferDesc pOutput,
                                           ULONG* pfContextAttr, PTimeStamp ptsExpiry) {
    // The shared pointer keeps the credential alive through this call even if another thread frees
    // its handle meanwhile.
    std::shared_ptr<NtlmCredential> credential = Credentials::Instance().Find(phCredential);
    if (!credential)
        return SEC_E_INVALID_HANDLE;
    SecBuffer* pOutToken = FindToken(pOutput);
    // The output is checked before stepping, because a step moves the exchange on and could not be
    // repeated after a bad argument.
    if (!pOutToken || !pOutToken->pvBuffer || !phNewContext)
        return SEC_E_INVALID_PARAMETER;

    std::shared_ptr<NtlmContext> context;
    std::vector<BYTE> input;
    // A null phContext marks the first call, in which pInput is not read.
    if (phContext) {
        context = Contexts::Instance().Find(phContext);
        if (!context)
            return SEC_E_INVALID_HANDLE;
        const SecBuffer* pInToken = FindToken(pInput);
        // A null buffer of length zero passes here, and Step then refuses the empty token with the
        // same status.
        if (!pInToken || (!pInToken->pvBuffer && pInToken->cbBuffer))
            return SEC_E_INVALID_TOKEN;
        const auto* bytes = static_cast<const BYTE*>(pInToken->pvBuffer);
        input.assign(bytes, bytes + pInToken->cbBuffer);
    } else {
        // The new context enters the table only after its step has succeeded, so a failed first
        // call leaves no handle to delete.
        context = std::make_shared<NtlmContext>(credential);
    }

    std::vector<BYTE> output;
    // A later step uses the credential the context was made with; the one looked up above just has
    // to exist.
    const SECURITY_STATUS status = context->Step(pszTargetName, input, output);
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED)
        return status;
    // Never cut: a message that does not fit is a failure, and the exchange
    // cannot be taken up again.
    if (output.size() > pOutToken->cbBuffer) {
        // This matters for a context already in the table. A new one is dropped on return, so the
        // caller can begin again with a larger buffer.
        context->Spend();
        return SEC_E_BUFFER_TOO_SMALL;
    }
    if (!output.empty())
        std::memcpy(pOutToken->pvBuffer, output.data(), output.size());
    // The field is the capacity on entry and the message length on return.
    pOutToken->cbBuffer = static_cast<ULONG>(output.size());
    *phNewContext = phContext ? *phContext : Contexts::Instance().Add(std::move(context));
    // None of the requested attributes is reported as granted.
    if (pfContextAttr)
        *pfContextAttr = 0;
    SetNever(ptsExpiry);
    return status;
}

SECURITY_STATUS DeleteSecurityContext(PCtxtHandle phContext) {
    // A step running in another thread holds its own reference, so the context is destroyed after
    // that step ends.
    return Contexts::Instance().Remove(phContext) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}
