// The SMTP and POP3 connections with the real mail processors, against the
// reference accelerator server playing the mail server with scripts: what is
// answered locally, what the trace may show, and who holds the client
// socket and the sinks when the connection goes.

#include "client/proxy/ConnectionFactories.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "client/proxy/VP_POP3Connection.h"
#include "client/proxy/VP_SMTPConnection.h"
#include "client/proxy/tests/MailTestSupport.h"
#include "client/proxy/tests/ProxyTestSupport.h"
#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_modules.h"
#include "tests/support/vxtest_trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

using proxytest::Connect;
using proxytest::RecvLine;
using proxytest::RecvToClose;
using vxtest::SendAll;

// The first commands on the channels, which the scripts count among the
// bytes they expect.
constexpr size_t kPOP3Host = sizeof "HOST: mail.example: 110; QF = 100\r\n" - 1;
constexpr size_t kSMTPHost = sizeof "HOST: mail.example: 25\r\n" - 1;
// A POP3 server that greets, answers QUIT and closes.
const std::string kQuitScript =
    "send +OK ready\\r\\n; expect " + std::to_string(kPOP3Host + 6) + "; send +OK bye\\r\\n; close";

// What the POP3 connection's references were once it had released its
// processor, and a hold on its client socket that outlives the connection,
// as a processor that leaked one would keep.
struct SReleaseRecord {
    std::atomic<ULONG> nSocketReferences{0};
    std::atomic<ULONG> nSinkReferences{0};
    std::atomic<bool> bReleased{false};
    bool bKeepSocket = false;
    VPSocket* pKeptSocket = nullptr;
} s_Record;

class RecordingPOP3Connection : public VP_POP3Connection {
public:
    using VP_POP3Connection::VP_POP3Connection;

    HRESULT ReleaseObjects() override {
        const HRESULT hr = VP_POP3Connection::ReleaseObjects();
        if (m_pClientSocket && !s_Record.bReleased) {
            s_Record.nSocketReferences = m_pClientSocket->AddRef() - 1;
            m_pClientSocket->Release();
            s_Record.nSinkReferences = SinkReferences();
            if (s_Record.bKeepSocket) {
                m_pClientSocket->AddRef();
                s_Record.pKeptSocket = m_pClientSocket;
            }
            s_Record.bReleased = true;
        }
        return hr;
    }
};

VP_Connection* CreateRecordingPOP3(VP_ConnectionManager* pMgr) {
    return new RecordingPOP3Connection(pMgr);
}

class MailProcessorConnectionTest : public proxytest::ProxyTest {
protected:
    void SetUp() override {
        proxytest::ProxyTest::SetUp();
        for (const char* module : {"VxPanel.so", "VxMailProcessor.so", "VxDeflateEngine.so"})
            ASSERT_EQ(vxtest::RegisterModule(module), 0) << module;
        s_Record.nSocketReferences = 0;
        s_Record.nSinkReferences = 0;
        s_Record.bReleased = false;
        s_Record.bKeepSocket = false;
        s_Record.pKeptSocket = nullptr;
        m_nPOP3 = proxytest::FreePort();
        m_nSMTP = proxytest::FreePort();
        proxytest::SetMapping("POP3", std::to_string(m_nPOP3), "mail.example;110;");
        proxytest::SetMapping("SMTP", std::to_string(m_nSMTP), "mail.example;25;");
        proxytest::SetAccount("alice", "s3cret");
        m_Manager.m_bAuthenticate = TRUE;
    }
    void TearDown() override { m_Manager.Stop(); }

    // The accelerator server whose mail listeners play the mail server with
    // the scripts given, and the proxy pointing at it.
    void Start(const std::string& pop3Script, const std::string& smtpScript) {
        m_pServer = std::make_unique<vxtest::AccelServer>("pop3_default_mode = DO " + pop3Script +
                                                          "\nsmtp_default_mode = DO " + smtpScript +
                                                          "\n[account alice]\npassword = s3cret\n");
        ASSERT_NE(m_pServer->Port(), 0) << m_pServer->ErrorOutput();
        proxytest::SetClientString("MAILSettings", "Server", "127.0.0.1");
        proxytest::SetClientDword("MAILSettings", "POP3ServerPort", m_pServer->Pop3Port());
        proxytest::SetClientDword("MAILSettings", "SMTPServerPort", m_pServer->SmtpPort());
        ASSERT_EQ(m_Manager.LoadListeners(FALSE), S_OK);
        ASSERT_EQ(m_Manager.Start(), S_OK);
        ASSERT_TRUE(proxytest::WaitListening(m_Manager, m_nPOP3));
        ASSERT_TRUE(proxytest::WaitListening(m_Manager, m_nSMTP));
    }

    // A POP3 session of kQuitScript to its end, and the connection's end.
    void QuitSession() {
        {
            auto pop3 = Connect(m_nPOP3);
            EXPECT_EQ(RecvLine(pop3), "+OK ready\r\n");
            SendAll(pop3, "QUIT\r\n");
            EXPECT_EQ(RecvLine(pop3), "+OK bye\r\n");
            RecvToClose(pop3);
        }
        ASSERT_TRUE(vxtest::Eventually([&] { return m_Manager.GetConnectionCount() == 0; }));
    }

    std::unique_ptr<vxtest::AccelServer> m_pServer;
    VP_ConnectionManager m_Manager{nullptr, CreateRecordingPOP3, CreateSMTPConnection};
    USHORT m_nPOP3 = 0;
    USHORT m_nSMTP = 0;
};

TEST_F(MailProcessorConnectionTest, EhloAndStarttlsAreAnsweredByTheProxyAndNeverReachTheServer) {
    // The server answers six bytes after the HOST line: had STARTTLS or EHLO
    // gone to it, its goodbye would answer them.
    Start(kQuitScript,
          "send 220 ready\\r\\n; expect " + std::to_string(kSMTPHost + 6) + "; send 221 bye\\r\\n; close");
    auto smtp = Connect(m_nSMTP);
    EXPECT_EQ(RecvLine(smtp), "220 ready\r\n");
    SendAll(smtp, "STARTTLS\r\n");
    EXPECT_EQ(RecvLine(smtp), VP_SMTPConnection::kSTARTTLSReply);
    SendAll(smtp, "EHLO me\r\n");
    EXPECT_EQ(RecvLine(smtp), VP_SMTPConnection::kEHLOReply);
    SendAll(smtp, "QUIT\r\n");
    EXPECT_EQ(RecvLine(smtp), "221 bye\r\n");

    auto pop3 = Connect(m_nPOP3);
    EXPECT_EQ(RecvLine(pop3), "+OK ready\r\n");
    SendAll(pop3, "STLS\r\n");
    EXPECT_EQ(RecvLine(pop3), VP_POP3Connection::kSTLSReply);
    SendAll(pop3, "QUIT\r\n");
    EXPECT_EQ(RecvLine(pop3), "+OK bye\r\n");
}

TEST_F(MailProcessorConnectionTest, TheTraceShowsCommandsByTheirCodesNeverTheirCredentials) {
    const vxtest::ScopedTrace trace("mail");
    Start("send +OK ready\\r\\n; expect " + std::to_string(kPOP3Host + 12) +
              "; send + \\r\\n; expect 26; send +OK in\\r\\n; expect 16; send +OK pass\\r\\n; close",
          "close");
    auto pop3 = Connect(m_nPOP3);
    EXPECT_EQ(RecvLine(pop3), "+OK ready\r\n");
    SendAll(pop3, "AUTH PLAIN\r\n");
    EXPECT_EQ(RecvLine(pop3), "+ \r\n");
    SendAll(pop3, "AGFsaWNlAHMzY3JldDEyMw==\r\n");
    EXPECT_EQ(RecvLine(pop3), "+OK in\r\n");
    SendAll(pop3, "PASS s3cret123\r\n");
    EXPECT_EQ(RecvLine(pop3), "+OK pass\r\n");
    RecvToClose(pop3);
    ASSERT_TRUE(vxtest::Eventually([&] { return trace.Texts("mail").size() >= 3; }));

    const std::vector<std::string> texts = trace.Texts("mail");
    EXPECT_EQ(texts,
              (std::vector<std::string>{"pop3 command 1: AUTH", "pop3 command 2: unknown or a SASL response",
                                        "pop3 command 3: PASS"}));
    for (const std::string& line : trace.Lines()) {
        EXPECT_EQ(line.find("AGFsaWNl"), std::string::npos) << line;
        EXPECT_EQ(line.find("s3cret123"), std::string::npos) << line;
    }
}

TEST_F(MailProcessorConnectionTest, TheProcessorLetsGoOfTheSocketAndTheSinksBeforeTheyGo) {
    Start(kQuitScript, "close");
    QuitSession();
    ASSERT_TRUE(s_Record.bReleased);
    // Only the connection holds them once the processor is released.
    EXPECT_EQ(s_Record.nSocketReferences, 1u);
    EXPECT_EQ(s_Record.nSinkReferences, 1u);
}

TEST_F(MailProcessorConnectionTest, AClientSocketStillHeldOutlivesItsConnection) {
    s_Record.bKeepSocket = true;
    Start(kQuitScript, "close");
    QuitSession();
    ASSERT_NE(s_Record.pKeptSocket, nullptr);
    // The connection goes without destroying the socket under its holder:
    // once its thread has ended and deleted it, the holder's reference is
    // the only one. The count leaves the manager before the thread ends.
    VPSocket* pKept = s_Record.pKeptSocket;
    EXPECT_TRUE(vxtest::Eventually([&] {
        const ULONG nReferences = pKept->AddRef();
        pKept->Release();
        return nReferences == 2u;
    }));
    EXPECT_FALSE(s_Record.pKeptSocket->IsOpen());
    EXPECT_EQ(s_Record.pKeptSocket->Release(), 0u);
}

} // namespace
