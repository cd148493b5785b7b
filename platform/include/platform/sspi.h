#pragma once

// The security support provider interface, as far as a client of HTTP
// authentication needs it: the function table that a program obtains by
// loading "security.dll" and calling its InitSecurityInterfaceA, with the
// NTLM package behind it (on GSSAPI with the NTLMSSP mechanism). Only the
// client side is served: credentials from an explicit identity, security
// contexts that produce the negotiate and authenticate messages. The table's
// other slots are null.
//
// Target names: GSSAPI names the service it authenticates to, so
// InitializeSecurityContextA wants a target on its first call, in the
// service principal form "HTTP/host" (a port after the host is ignored).
// Later calls of the same context may pass none.
//
// A token longer than the caller's output buffer is SEC_E_BUFFER_TOO_SMALL
// and nothing is written into the buffer; the context is then spent (its
// exchange cannot go on) and should be deleted.

#include <platform/types.h>

using SECURITY_STATUS = LONG;

#define SEC_E_OK 0x00000000
#define SEC_I_CONTINUE_NEEDED 0x00090312
#define SEC_E_INSUFFICIENT_MEMORY static_cast<SECURITY_STATUS>(0x80090300)
#define SEC_E_INVALID_HANDLE static_cast<SECURITY_STATUS>(0x80090301)
#define SEC_E_UNSUPPORTED_FUNCTION static_cast<SECURITY_STATUS>(0x80090302)
#define SEC_E_TARGET_UNKNOWN static_cast<SECURITY_STATUS>(0x80090303)
#define SEC_E_INTERNAL_ERROR static_cast<SECURITY_STATUS>(0x80090304)
#define SEC_E_SECPKG_NOT_FOUND static_cast<SECURITY_STATUS>(0x80090305)
#define SEC_E_INVALID_TOKEN static_cast<SECURITY_STATUS>(0x80090308)
#define SEC_E_LOGON_DENIED static_cast<SECURITY_STATUS>(0x8009030C)
#define SEC_E_NO_CREDENTIALS static_cast<SECURITY_STATUS>(0x8009030E)
#define SEC_E_BUFFER_TOO_SMALL static_cast<SECURITY_STATUS>(0x80090321)
#define SEC_E_INVALID_PARAMETER static_cast<SECURITY_STATUS>(0x8009035D)

// AcquireCredentialsHandleA's fCredentialUse.
#define SECPKG_CRED_INBOUND 0x00000001
#define SECPKG_CRED_OUTBOUND 0x00000002
// SEC_WINNT_AUTH_IDENTITY_A::Flags: the texts are ANSI (here UTF-8).
#define SEC_WINNT_AUTH_IDENTITY_ANSI 0x1
#define SEC_WINNT_AUTH_IDENTITY_UNICODE 0x2

// InitializeSecurityContextA's context requirements (only carried through).
#define ISC_REQ_EXTENDED_ERROR 0x00004000
// Target data representations (ignored: one byte order here).
#define SECURITY_NATIVE_DREP 0x00000010
#define SECURITY_NETWORK_DREP 0x00000000

#define SECBUFFER_VERSION 0
#define SECBUFFER_EMPTY 0
#define SECBUFFER_DATA 1
#define SECBUFFER_TOKEN 2

struct SecHandle {
    ULONG_PTR dwLower;
    ULONG_PTR dwUpper;
};
using PSecHandle = SecHandle*;
using CredHandle = SecHandle;
using PCredHandle = CredHandle*;
using CtxtHandle = SecHandle;
using PCtxtHandle = CtxtHandle*;

// An expiry time: a FILETIME count of 100 ns units.
using TimeStamp = LARGE_INTEGER;
using PTimeStamp = TimeStamp*;

struct SecBuffer {
    ULONG cbBuffer;
    ULONG BufferType;
    void* pvBuffer;
};
using PSecBuffer = SecBuffer*;

struct SecBufferDesc {
    ULONG ulVersion;
    ULONG cBuffers;
    PSecBuffer pBuffers;
};
using PSecBufferDesc = SecBufferDesc*;

struct SEC_WINNT_AUTH_IDENTITY_A {
    unsigned char* User;
    ULONG UserLength;
    unsigned char* Domain;
    ULONG DomainLength;
    unsigned char* Password;
    ULONG PasswordLength;
    ULONG Flags;
};

using SEC_GET_KEY_FN = void (*)(void* Arg, void* Principal, ULONG KeyVer, void** Key,
                                SECURITY_STATUS* Status);

using ACQUIRE_CREDENTIALS_HANDLE_FN_A = SECURITY_STATUS (*)(LPSTR pszPrincipal, LPSTR pszPackage,
                                                            ULONG fCredentialUse, void* pvLogonId,
                                                            void* pAuthData, SEC_GET_KEY_FN pGetKeyFn,
                                                            void* pvGetKeyArgument, PCredHandle phCredential,
                                                            PTimeStamp ptsExpiry);
using FREE_CREDENTIALS_HANDLE_FN = SECURITY_STATUS (*)(PCredHandle phCredential);
using INITIALIZE_SECURITY_CONTEXT_FN_A = SECURITY_STATUS (*)(PCredHandle phCredential, PCtxtHandle phContext,
                                                             char* pszTargetName, ULONG fContextReq,
                                                             ULONG Reserved1, ULONG TargetDataRep,
                                                             PSecBufferDesc pInput, ULONG Reserved2,
                                                             PCtxtHandle phNewContext, PSecBufferDesc pOutput,
                                                             ULONG* pfContextAttr, PTimeStamp ptsExpiry);
using DELETE_SECURITY_CONTEXT_FN = SECURITY_STATUS (*)(PCtxtHandle phContext);

#define SECURITY_SUPPORT_PROVIDER_INTERFACE_VERSION 1

// The provider's function table in its slot order; void* marks the slots
// this platform does not serve (always null).
struct SecurityFunctionTableA {
    ULONG dwVersion;
    void* EnumerateSecurityPackagesA;
    void* QueryCredentialsAttributesA;
    ACQUIRE_CREDENTIALS_HANDLE_FN_A AcquireCredentialsHandleA;
    FREE_CREDENTIALS_HANDLE_FN FreeCredentialsHandle;
    void* Reserved2;
    INITIALIZE_SECURITY_CONTEXT_FN_A InitializeSecurityContextA;
    void* AcceptSecurityContext;
    void* CompleteAuthToken;
    DELETE_SECURITY_CONTEXT_FN DeleteSecurityContext;
    void* ApplyControlToken;
    void* QueryContextAttributesA;
    void* ImpersonateSecurityContext;
    void* RevertSecurityContext;
    void* MakeSignature;
    void* VerifySignature;
    void* FreeContextBuffer;
    void* QuerySecurityPackageInfoA;
    void* Reserved3;
    void* Reserved4;
    void* ExportSecurityContext;
    void* ImportSecurityContextA;
    void* AddCredentialsA;
    void* Reserved8;
    void* QuerySecurityContextToken;
    void* EncryptMessage;
    void* DecryptMessage;
    void* SetContextAttributesA;
};
using PSecurityFunctionTableA = SecurityFunctionTableA*;
using INIT_SECURITY_INTERFACE_A = PSecurityFunctionTableA (*)();

// The process's table (the same every call). Programs reach it through
// LoadLibraryA("security.dll") and GetProcAddress, as on the real system.
VXAPI PSecurityFunctionTableA InitSecurityInterfaceA();

// Package "NTLM" only, outbound only, with pAuthData a
// SEC_WINNT_AUTH_IDENTITY_A in ANSI form (there is no logged-on user whose
// credentials could be taken instead). The identity is checked against no
// one here: a wrong password shows only when the server refuses the
// exchange. ptsExpiry is "never".
VXAPI SECURITY_STATUS AcquireCredentialsHandleA(LPSTR pszPrincipal, LPSTR pszPackage, ULONG fCredentialUse,
                                                void* pvLogonId, void* pAuthData, SEC_GET_KEY_FN pGetKeyFn,
                                                void* pvGetKeyArgument, PCredHandle phCredential,
                                                PTimeStamp ptsExpiry);
VXAPI SECURITY_STATUS FreeCredentialsHandle(PCredHandle phCredential);
// Without phContext, starts an exchange (pInput is ignored) and makes a new
// context in phNewContext; with it, takes the server's token from the first
// SECBUFFER_TOKEN buffer of pInput. The message goes into the first
// SECBUFFER_TOKEN buffer of pOutput, whose cbBuffer becomes its length.
// SEC_I_CONTINUE_NEEDED while the server has more to say, SEC_E_OK when the
// exchange is complete.
VXAPI SECURITY_STATUS InitializeSecurityContextA(PCredHandle phCredential, PCtxtHandle phContext,
                                                 char* pszTargetName, ULONG fContextReq, ULONG Reserved1,
                                                 ULONG TargetDataRep, PSecBufferDesc pInput, ULONG Reserved2,
                                                 PCtxtHandle phNewContext, PSecBufferDesc pOutput,
                                                 ULONG* pfContextAttr, PTimeStamp ptsExpiry);
VXAPI SECURITY_STATUS DeleteSecurityContext(PCtxtHandle phContext);
