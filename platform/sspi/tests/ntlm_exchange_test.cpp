// The NTLM package from the client's side, against a real NTLM acceptor in
// the same process (gss-ntlmssp's server side, which checks the
// authenticate message against a user file as a server would).
#include "tests/support/vxtest.h"

#include <platform/com.h>
#include <platform/sspi.h>

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ntlmssp.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Large enough for the messages made here; the exchange test checks that the authenticate message
// stays below it.
constexpr ULONG kTokenBufferSize = 1024;

// A server that knows one user: VXDOM\alice with the password "secret1".
class NtlmAcceptor {
public:
    // The user file has to exist and be named in the environment before the credential is
    // acquired, since the mechanism finds its users through NTLM_USER_FILE.
    NtlmAcceptor() {
        const auto userFile = vxtest::NewStatePath("ntlm_users");
        // The temporary stream closes at the end of this statement, so the line is on disk before
        // anything reads it.
        std::ofstream(userFile) << "VXDOM:alice:secret1\n";
        // The final 1 overwrites the path left by an earlier acceptor in this process.
        setenv("NTLM_USER_FILE", userFile.c_str(), 1);
        OM_uint32 minor = 0;
        gss_OID_set_desc mechs = {1, &m_mech};
        // A constructor cannot return a result, so it is kept for the test to assert.
        m_acquired = gss_acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechs, GSS_C_ACCEPT, &m_cred,
                                      nullptr, nullptr) == GSS_S_COMPLETE;
    }
    ~NtlmAcceptor() {
        OM_uint32 minor = 0;
        // The context is deleted before the credential it was accepted with.
        if (m_context != GSS_C_NO_CONTEXT)
            gss_delete_sec_context(&minor, &m_context, GSS_C_NO_BUFFER);
        gss_release_cred(&minor, &m_cred);
    }

    bool Acquired() const { return m_acquired; }

    // The server's answer to a client message: its status and token.
    OM_uint32 Accept(const std::vector<BYTE>& token, std::vector<BYTE>& answer) {
        gss_buffer_desc input{token.size(), const_cast<BYTE*>(token.data())};
        gss_buffer_desc output{0, nullptr};
        OM_uint32 minor = 0;
        // m_context carries the exchange between calls: the negotiate message creates it and the
        // authenticate message completes it. One acceptor therefore serves one exchange.
        const OM_uint32 major =
            gss_accept_sec_context(&minor, &m_context, m_cred, &input, GSS_C_NO_CHANNEL_BINDINGS, nullptr,
                                   nullptr, &output, nullptr, nullptr, nullptr);
        const auto* bytes = static_cast<const BYTE*>(output.value);
        answer.assign(bytes, bytes + output.length);
        gss_release_buffer(&minor, &output);
        return major;
    }

private:
    gss_OID_desc m_mech = {GSS_NTLMSSP_OID_LENGTH, const_cast<char*>(GSS_NTLMSSP_OID_STRING)};
    gss_cred_id_t m_cred = GSS_C_NO_CREDENTIAL;
    gss_ctx_id_t m_context = GSS_C_NO_CONTEXT;
    bool m_acquired = false;
};

// The table as a program finds it.
PSecurityFunctionTableA LoadTable() {
    // Going through the loader also tests that the module name and the export resolve, which
    // calling the linked function would not. Either one missing gives null.
    HMODULE hModule = LoadLibraryA("security.dll");
    if (!hModule)
        return nullptr;
    auto init =
        reinterpret_cast<INIT_SECURITY_INTERFACE_A>(GetProcAddress(hModule, "InitSecurityInterfaceA"));
    return init ? init() : nullptr;
}

// Owns the texts that Block points into, so it must outlive the block and stay unchanged while the
// block is in use.
struct Identity {
    std::string user, domain, password;
    // The flags can be chosen so that a test can declare the same bytes to be UTF-16 and see them
    // refused.
    SEC_WINNT_AUTH_IDENTITY_A Block(ULONG flags = SEC_WINNT_AUTH_IDENTITY_ANSI) {
        return {reinterpret_cast<unsigned char*>(user.data()),
                static_cast<ULONG>(user.size()),
                reinterpret_cast<unsigned char*>(domain.data()),
                static_cast<ULONG>(domain.size()),
                reinterpret_cast<unsigned char*>(password.data()),
                static_cast<ULONG>(password.size()),
                flags};
    }
};

// Drives the function table as a program would, with one credential and at most one context. The
// constructor acquires the credential, and Step decides from m_haveContext whether it is opening
// or continuing an exchange.
class NtlmClient {
public:
    NtlmClient(PSecurityFunctionTableA table, Identity identity) : m_table(table) {
        // The block points into the identity parameter, which lives until the constructor ends;
        // the provider copies the texts during the call.
        SEC_WINNT_AUTH_IDENTITY_A block = identity.Block();
        TimeStamp expiry{};
        m_acquire =
            m_table->AcquireCredentialsHandleA(nullptr, const_cast<char*>("NTLM"), SECPKG_CRED_OUTBOUND,
                                               nullptr, &block, nullptr, nullptr, &m_cred, &expiry);
    }
    ~NtlmClient() {
        // Handles are given back only if they were obtained, the context before its credential.
        if (m_haveContext)
            m_table->DeleteSecurityContext(&m_context);
        if (m_acquire == SEC_E_OK)
            m_table->FreeCredentialsHandle(&m_cred);
    }

    SECURITY_STATUS Acquired() const { return m_acquire; }

    // One step with the server's token (none at the start) into a buffer of
    // the size given; the message made is in token.
    SECURITY_STATUS Step(const std::vector<BYTE>& serverToken, std::vector<BYTE>& token,
                         ULONG cbBuffer = kTokenBufferSize, const char* target = "HTTP/127.0.0.1") {
        // The filler byte shows whether a failed call wrote anything into the buffer.
        token.assign(cbBuffer, 0xEE);
        SecBuffer out{cbBuffer, SECBUFFER_TOKEN, token.data()};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
        SecBuffer in{static_cast<ULONG>(serverToken.size()), SECBUFFER_TOKEN,
                     const_cast<BYTE*>(serverToken.data())};
        SecBufferDesc inDesc{SECBUFFER_VERSION, 1, &in};
        ULONG attributes = 0;
        TimeStamp expiry{};
        // The first call passes no context and no input, and m_context receives the new handle.
        // Later calls pass m_context as both the old and the new handle.
        const SECURITY_STATUS status = m_table->InitializeSecurityContextA(
            &m_cred, m_haveContext ? &m_context : nullptr, const_cast<char*>(target), ISC_REQ_EXTENDED_ERROR,
            0, m_haveContext ? 0 : SECURITY_NATIVE_DREP, m_haveContext ? &inDesc : nullptr, 0, &m_context,
            &outDesc, &attributes, &expiry);
        // After a failure the token keeps its full size and filler, and m_haveContext does not
        // change. A failed first step can thus be followed by a fresh start.
        if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) {
            m_haveContext = true;
            // The provider has replaced the capacity in cbBuffer with the message length, so this
            // cuts off the unused filler.
            token.resize(out.cbBuffer);
        }
        return status;
    }

    // Public so that a test can pass this handle off as a credential's.
    CtxtHandle m_context{};

private:
    PSecurityFunctionTableA m_table;
    CredHandle m_cred{};
    SECURITY_STATUS m_acquire;
    bool m_haveContext = false;
};

bool IsNtlmMessage(const std::vector<BYTE>& token, BYTE type) {
    // The signature is seven letters and a NUL, eight bytes in all. The message type follows as a
    // little-endian 32-bit number, so its low byte is at index 8.
    return token.size() > 12 && std::memcmp(token.data(), "NTLMSSP", 8) == 0 && token[8] == type;
}

} // namespace

// Runs the same exchange with the right and a wrong password. The client succeeds both times,
// since it cannot know whether the password is right; the server's last verdict is what differs.
TEST(NtlmPackage, CompletesAnExchangeThatTheServerAcceptsOnlyWithThePassword) {
    PSecurityFunctionTableA table = LoadTable();
    ASSERT_NE(table, nullptr);
    // The loaded export and the linked function must share one table.
    EXPECT_EQ(table, InitSecurityInterfaceA());
    const struct {
        const char* password;
        OM_uint32 serverVerdict;
    } cases[] = {{"secret1", GSS_S_COMPLETE}, {"wrong", GSS_S_FAILURE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        // Server and client are new for each password, because neither can run a second exchange.
        NtlmAcceptor server;
        ASSERT_TRUE(server.Acquired());
        NtlmClient client(table, {"alice", "VXDOM", c.password});
        ASSERT_EQ(client.Acquired(), SEC_E_OK);

        std::vector<BYTE> negotiate, challenge, authenticate, none;
        ASSERT_EQ(client.Step({}, negotiate), SEC_I_CONTINUE_NEEDED);
        EXPECT_TRUE(IsNtlmMessage(negotiate, 1));
        ASSERT_EQ(server.Accept(negotiate, challenge), GSS_S_CONTINUE_NEEDED);
        // Later steps need no target: the context keeps its own.
        ASSERT_EQ(client.Step(challenge, authenticate, kTokenBufferSize, nullptr), SEC_E_OK);
        EXPECT_TRUE(IsNtlmMessage(authenticate, 3));
        EXPECT_LT(authenticate.size(), kTokenBufferSize);
        // The macro turns GSS_S_COMPLETE into 0, which is its own value, so one comparison serves
        // both the success and the failure case.
        EXPECT_EQ(GSS_ROUTINE_ERROR(server.Accept(authenticate, none)), c.serverVerdict);
        // The exchange is over: a further step is refused.
        EXPECT_EQ(client.Step(challenge, authenticate), SEC_E_INVALID_HANDLE);
    }
}

// Checks a short buffer at both steps, since the outcome differs: the opening step can be repeated
// with more room, while the authenticate step ends the exchange.
TEST(NtlmPackage, ATokenLargerThanTheBufferIsAnErrorNeverCut) {
    PSecurityFunctionTableA table = LoadTable();
    NtlmAcceptor server;
    NtlmClient client(table, {"alice", "VXDOM", "secret1"});
    std::vector<BYTE> negotiate, challenge, authenticate;

    EXPECT_EQ(client.Step({}, negotiate, 8), SEC_E_BUFFER_TOO_SMALL);
    // All eight filler bytes must survive, so not even the start of the message was copied.
    EXPECT_EQ(negotiate, std::vector<BYTE>(8, 0xEE)) << "nothing written";

    // The failed call handed out no handle, so this one opens a new context and succeeds.
    ASSERT_EQ(client.Step({}, negotiate), SEC_I_CONTINUE_NEEDED);
    ASSERT_EQ(server.Accept(negotiate, challenge), GSS_S_CONTINUE_NEEDED);
    // The context is in the table by now, and the provider closes it when the message does not fit
    // in 16 bytes.
    EXPECT_EQ(client.Step(challenge, authenticate, 16), SEC_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(authenticate, std::vector<BYTE>(16, 0xEE));
    // The message that did not fit cannot be made again.
    EXPECT_EQ(client.Step(challenge, authenticate), SEC_E_INVALID_HANDLE);
}

TEST(NtlmPackage, RefusesWhatItCannotServe) {
    PSecurityFunctionTableA table = LoadTable();
    Identity alice{"alice", "VXDOM", "secret1"};
    SEC_WINNT_AUTH_IDENTITY_A ansi = alice.Block();
    SEC_WINNT_AUTH_IDENTITY_A unicode = alice.Block(SEC_WINNT_AUTH_IDENTITY_UNICODE);
    // Each refused row departs from a valid request in one respect, so the expected status points
    // to the check that caught it. The last row shows that the package name ignores case.
    const struct {
        const char* what;
        const char* package;
        ULONG use;
        void* identity;
        SECURITY_STATUS expected;
    } cases[] = {
        {"another package", "Kerberos", SECPKG_CRED_OUTBOUND, &ansi, SEC_E_SECPKG_NOT_FOUND},
        {"server side", "NTLM", SECPKG_CRED_INBOUND, &ansi, SEC_E_UNSUPPORTED_FUNCTION},
        {"the logged-on user", "NTLM", SECPKG_CRED_OUTBOUND, nullptr, SEC_E_NO_CREDENTIALS},
        {"UTF-16 texts", "NTLM", SECPKG_CRED_OUTBOUND, &unicode, SEC_E_INVALID_PARAMETER},
        {"any case", "ntlm", SECPKG_CRED_OUTBOUND, &ansi, SEC_E_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CredHandle cred{};
        EXPECT_EQ(table->AcquireCredentialsHandleA(nullptr, const_cast<char*>(c.package), c.use, nullptr,
                                                   c.identity, nullptr, nullptr, &cred, nullptr),
                  c.expected);
        // The accepted credential is freed so that it does not stay in the process-wide table.
        if (c.expected == SEC_E_OK) {
            EXPECT_EQ(table->FreeCredentialsHandle(&cred), SEC_E_OK);
        }
    }

    NtlmClient client(table, alice);
    std::vector<BYTE> token;
    // A missing target and one without a slash both fail before a context is handed out, so the
    // same client can go on to the valid target below.
    EXPECT_EQ(client.Step({}, token, kTokenBufferSize, nullptr), SEC_E_TARGET_UNKNOWN);
    EXPECT_EQ(client.Step({}, token, kTokenBufferSize, "no-service"), SEC_E_TARGET_UNKNOWN);
    // The port is dropped when the host name is formed, so a target with a port is accepted.
    ASSERT_EQ(client.Step({}, token, kTokenBufferSize, "HTTP/www.example.test:8080"), SEC_I_CONTINUE_NEEDED);
    // Seven bytes are too few even for the signature, so the mechanism must reject them as a bad
    // token.
    const std::vector<BYTE> garbage = {'N', 'T', 'L', 'M', 0, 1, 2};
    EXPECT_EQ(client.Step(garbage, token), SEC_E_INVALID_TOKEN);

    // Handles that name nothing, or the other kind.
    CtxtHandle forged{12345, 0x43545854};
    // The kind is right but the id is not in use: ids count up from 1, and these tests make far
    // fewer than 12345 contexts.
    EXPECT_EQ(table->DeleteSecurityContext(&forged), SEC_E_INVALID_HANDLE);
    // This handle is live, yet its kind refuses it as a credential, even if a credential happens
    // to have the same id.
    CredHandle context = client.m_context;
    EXPECT_EQ(table->FreeCredentialsHandle(&context), SEC_E_INVALID_HANDLE);
    // A null handle is refused before the table is searched.
    EXPECT_EQ(table->DeleteSecurityContext(nullptr), SEC_E_INVALID_HANDLE);
}
