// The mail session worker against the reference accelerator server: the
// login through the credential object, the first command, the "-ERR" replies
// and notices, stops and bounded waits, and the relay's end.

#include "client/proxy/LoginLock.h"
#include "client/proxy/StatusNotice.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "client/proxy/tests/MailTestSupport.h"
#include "client/proxy/tests/ProxyTestSupport.h"
#include "comm/EPLogin.h"
#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_modules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

using proxytest::Connect;
using proxytest::RecvLine;
using proxytest::RecvToClose;
using proxytest::RelayConnection;
using proxytest::TestPrompts;
using vxtest::SendAll;

constexpr char kHostLine[] = "HOST: mail.example: 110; QF = 100\r\n";
constexpr HRESULT kBadUser = VX_HR(0x86010003);

// The order within a test matters: account and timeouts first, then StartServer, which learns its
// ports only once the server runs and writes them to the settings, then StartProxy, which loads
// the listeners.
class MailConnectionTest : public proxytest::ProxyTest {
protected:
    void SetUp() override {
        proxytest::ProxyTest::SetUp();
        ASSERT_EQ(vxtest::RegisterModule("VxPanel.so"), 0);
        m_nPOP3 = proxytest::FreePort();
        m_nSMTP = proxytest::FreePort();
        proxytest::SetMapping("POP3", std::to_string(m_nPOP3), "mail.example;110;");
        proxytest::SetMapping("SMTP", std::to_string(m_nSMTP), "mail.example;110;");
        proxytest::SetClientDword("MAILSettings", "QF", 100);
        m_Manager.m_bAuthenticate = TRUE;
        // An echo server never ends a channel: a client that has left is
        // not waited for long.
        m_Manager.m_dwHalfCloseWait = 200;
    }
    // Stops the workers while the server and the notice receiver still exist. After a test that
    // has called Stop itself, this is a second call.
    void TearDown() override { m_Manager.Stop(); }

    // The server, and the proxy's mail settings pointing at it.
    void StartServer(const std::string& config) {
        // The mail listeners echo here instead of relaying to a mail server.
        m_pServer = std::make_unique<vxtest::AccelServer>(
            "pop3_default_mode = ECHO\nsmtp_default_mode = ECHO\n" + config);
        ASSERT_NE(m_pServer->Port(), 0) << m_pServer->ErrorOutput();
        proxytest::SetClientString("MAILSettings", "Server", "127.0.0.1");
        proxytest::SetClientDword("MAILSettings", "POP3ServerPort", m_pServer->Pop3Port());
        proxytest::SetClientDword("MAILSettings", "SMTPServerPort", m_pServer->SmtpPort());
    }

    // Returns only once both ports listen, so that a test's Connect does not race the listeners'
    // start.
    void StartProxy() {
        ASSERT_EQ(m_Manager.LoadListeners(FALSE), S_OK);
        ASSERT_EQ(m_Manager.Start(), S_OK);
        ASSERT_TRUE(proxytest::WaitListening(m_Manager, m_nPOP3));
        ASSERT_TRUE(proxytest::WaitListening(m_Manager, m_nSMTP));
    }

    // Declared ahead of the manager, as the server is, and so destroyed after it.
    proxytest::StatusReceiver m_Receiver;
    std::unique_ptr<vxtest::AccelServer> m_pServer;
    // The relays take the place of the real mail connections: they pass bytes through unchanged
    // and record each worker's result.
    VP_ConnectionManager m_Manager{nullptr, proxytest::CreatePOP3Relay, proxytest::CreateSMTPRelay};
    USHORT m_nPOP3 = 0;
    USHORT m_nSMTP = 0;
};

// Ends inside the account's section, so a test that adds a general setting has to put it in front
// of this text.
const char kAlice[] = "authenticate = yes\n[account alice]\npassword = s3cret\n";

TEST_F(MailConnectionTest, MailClientReachesTheServerWithTheHostCommandFirst) {
    proxytest::SetAccount("alice", "s3cret");
    StartServer(kAlice);
    StartProxy();
    {
        auto client = Connect(m_nPOP3);
        // The server's echo mode sends back what the channel carries.
        EXPECT_EQ(RecvLine(client), kHostLine);
        SendAll(client, "USER alice\r\n");
        EXPECT_EQ(RecvLine(client), "USER alice\r\n");
    }
    EXPECT_TRUE(m_pServer->WaitForLog("login \"alice\": status 1"));
    EXPECT_TRUE(m_Receiver.WaitFor(VP_STATUS_STARTED, 1, 0));
    EXPECT_TRUE(m_Receiver.WaitFor(VP_STATUS_ENDED, 1, 0));
    // The list is process-wide and filled as workers end. The client left with the block above,
    // and the short half-close wait then lets this one finish.
    EXPECT_EQ(RelayConnection::WaitForResults(1)[0], S_OK);
    EXPECT_TRUE(vxtest::Eventually([&] { return m_Manager.GetConnectionCount() == 0; }));
}

// The stored password differs from the server's, so the login is refused, the user is asked once,
// and the refusal rather than the prompt's own error becomes the result.
TEST_F(MailConnectionTest, RefusedLoginGivesTheErr470LineAndAnErrorNotice) {
    proxytest::SetAccount("alice", "wrong");
    StartServer(kAlice);
    TestPrompts prompts;
    // The prompt after the refusal cannot be shown: nothing new to try.
    prompts.Answer({-1, "", ERROR_NOT_SUPPORTED});
    StartProxy();

    auto client = Connect(m_nPOP3);
    EXPECT_EQ(RecvToClose(client),
              "-ERR 470 Can't Authenticate Torlesk Server. Check User Name and Password. \r\n.\r\n");
    EXPECT_TRUE(m_Receiver.WaitFor(VP_STATUS_ERROR, 1, kBadUser));
    EXPECT_EQ(RelayConnection::WaitForResults(1)[0], kBadUser);
    EXPECT_EQ(prompts.Shown(), 1u);
    // Credentials the server refused: the next login starts on a new link.
    EXPECT_TRUE(m_Manager.m_bDisconnectFirst);
    // No start without a login, so no end either.
    for (const auto& notice : m_Receiver.Notices())
        EXPECT_EQ(notice.nKind, VP_STATUS_ERROR);
}

// POP3 and SMTP use different server ports and so separate links, each with a login of its own.
// Giving up the second must not disturb the first.
TEST_F(MailConnectionTest, CancelledPromptGivesTheGenericLineAndLeavesTheSharedLinkUp) {
    proxytest::SetAccount("alice", "s3cret");
    // Alice's second login (the SMTP link's) is refused.
    StartServer("authenticate = yes\n[account alice]\npassword = s3cret\nlogin = check; 3; check\n");
    TestPrompts prompts;
    StartProxy();

    auto first = Connect(m_nPOP3);
    ASSERT_EQ(RecvLine(first), kHostLine);

    // Connecting is enough to start the login; the client sends nothing before the prompt comes
    // up.
    auto cancelled = Connect(m_nSMTP);
    ASSERT_TRUE(prompts.WaitForPrompts(1));
    prompts.Answer({IDCANCEL, ""});
    const std::string reply = RecvToClose(cancelled);
    // An SMTP client reads the failure as an SMTP reply.
    EXPECT_EQ(reply.rfind("421 4.7.0 ERROR CODE: 0x80004005; FACILITY: ", 0), 0u) << reply;
    // The first CR or LF sits two characters before the end, so the closing CRLF is the only line
    // break in the reply.
    EXPECT_EQ(reply.find_first_of("\r\n"), reply.size() - 2) << "one line";
    // Had the cancelled prompt set the flag, the next POP3 login would have started on a new link
    // instead of sharing the one in use.
    EXPECT_FALSE(m_Manager.m_bDisconnectFirst);

    // The POP3 link and the transfer on it go on.
    auto second = Connect(m_nPOP3);
    EXPECT_EQ(RecvLine(second), kHostLine);
    SendAll(first, "NOOP\r\n");
    EXPECT_EQ(RecvLine(first), "NOOP\r\n");
}

TEST_F(MailConnectionTest, ChangedAccountLogsInAgainOnANewLink) {
    proxytest::SetAccount("alice", "s3cret");
    StartServer("authenticate = yes\n[account alice]\npassword = s3cret\n[account bob]\npassword = b0b\n");
    StartProxy();
    {
        auto client = Connect(m_nPOP3);
        ASSERT_EQ(RecvLine(client), kHostLine);
        // While the link is up, another connection opens its channel on it.
        auto more = Connect(m_nPOP3);
        ASSERT_EQ(RecvLine(more), kHostLine);

        proxytest::SetAccount("bob", "b0b");
        // Changing the stored account does not by itself replace a link that is up. The flag makes
        // the next connection log in afresh, which is how bob's name reaches the server.
        m_Manager.m_bDisconnectFirst = TRUE;
        auto bob = Connect(m_nPOP3);
        EXPECT_EQ(RecvLine(bob), kHostLine);
    }
    EXPECT_TRUE(m_pServer->WaitForLog("login \"bob\": status 1"));
    // The login that used the flag has cleared it, so later connections share the new link.
    EXPECT_FALSE(m_Manager.m_bDisconnectFirst);
}

// One worker sits in the login and one behind it; the stop has to reach both, and neither may take
// its failure for a reason to ask the user.
TEST_F(MailConnectionTest, StopDuringASilentLoginEndsEveryWorkerWithoutAPrompt) {
    proxytest::SetAccount("quiet", "x");
    StartServer("authenticate = yes\n[account quiet]\npassword = x\nlogin = silent\n");
    TestPrompts prompts;
    StartProxy();
    // Nothing is terminated: the workers end through their stop events.
    m_Manager.m_dwStopWait = static_cast<DWORD>(vxtest::kPatience.count());

    auto logging = Connect(m_nPOP3);
    // The server's log proves that the first login is under way before the second client connects.
    ASSERT_TRUE(m_pServer->WaitForLog("login \"quiet\": no reply"));
    // This one waits for the login lock behind the first.
    auto waiting = Connect(m_nPOP3);
    ASSERT_TRUE(vxtest::Eventually([&] { return m_Manager.GetConnectionCount() == 2; }));

    ASSERT_EQ(m_Manager.Stop(), S_OK);
    // Results come in the order the workers ended, which is not fixed here; both have to be the
    // same code, so the order does not matter.
    const auto results = RelayConnection::WaitForResults(2);
    EXPECT_EQ(results[0], VP_E_LOGIN_CANCELLED);
    EXPECT_EQ(results[1], VP_E_LOGIN_CANCELLED);
    EXPECT_EQ(prompts.Shown(), 0u);
    // Read after Stop has returned: the workers wrote their replies before closing, and the text
    // is still there for the client.
    for (auto* client : {&logging, &waiting})
        EXPECT_EQ(RecvToClose(*client).rfind("-ERR 471 ERROR CODE: 0x86010009;", 0), 0u);
    EXPECT_FALSE(m_Manager.m_bDisconnectFirst);
}

TEST_F(MailConnectionTest, LoginThatGetsNoReplyEndsAfterItsTimeOutWithoutAPrompt) {
    proxytest::SetAccount("quiet", "x");
    StartServer("authenticate = yes\n[account quiet]\npassword = x\nlogin = silent\n");
    proxytest::SetClientDword("RadiusAuth", "LoginTimeout", 200);
    TestPrompts prompts;
    StartProxy();

    auto client = Connect(m_nPOP3);
    const std::string reply = RecvToClose(client);
    // This code has no text of its own, unlike the refused login's 470, so the general 471 form
    // carries the number.
    EXPECT_EQ(reply.rfind("-ERR 471 ERROR CODE: 0x86010005;", 0), 0u) << reply;
    EXPECT_EQ(prompts.Shown(), 0u);
    EXPECT_FALSE(m_Manager.m_bDisconnectFirst);
}

// The first worker keeps the login lock for as long as its prompt is open. The second must give up
// after its own limit and leave the first login able to succeed.
TEST_F(MailConnectionTest, WaitForTheLoginLockIsBounded) {
    // The first login prompts (the password is not kept) and the user takes
    // his time.
    proxytest::SetAccount("alice", "", 0);
    StartServer(kAlice);
    TestPrompts prompts;
    proxytest::SetClientDword("RadiusAuth", "LoginLockTimeout", 200);
    StartProxy();
    // The manager has taken the limit from the settings, so it has to be written before the proxy
    // starts.
    EXPECT_EQ(m_Manager.m_dwLoginLockTimeout, 200u);

    auto prompted = Connect(m_nPOP3);
    ASSERT_TRUE(prompts.WaitForPrompts(1));
    auto waiting = Connect(m_nPOP3);
    const std::string reply = RecvToClose(waiting);
    // ERROR_TIMEOUT is 1460, or 0x5b4, which as an HRESULT becomes 0x800705b4.
    EXPECT_EQ(reply.rfind("-ERR 471 ERROR CODE: 0x800705b4;", 0), 0u) << reply;

    // Answered only after the second client has its error, so the lock was certainly held
    // throughout that wait.
    prompts.Answer({IDOK, "s3cret"});
    EXPECT_EQ(RecvLine(prompted), kHostLine);
    // The prompted connection is still open and has no result yet, so the first entry belongs to
    // the one that gave up.
    EXPECT_EQ(RelayConnection::WaitForResults(1)[0], VP_E_LOGIN_LOCK_TIMEOUT);
    EXPECT_FALSE(m_Manager.m_bDisconnectFirst);
}

// Preparing and releasing both fail, with different codes, to show which one is kept.
TEST_F(MailConnectionTest, FirstFailureIsTheResultWhateverTheReleaseAnswers) {
    proxytest::SetAccount("alice", "s3cret");
    StartServer(kAlice);
    RelayConnection::s_hrPrepare = E_ACCESSDENIED;
    RelayConnection::s_hrRelease = E_NOTIMPL;
    StartProxy();

    {
        auto client = Connect(m_nPOP3);
        // The login had succeeded, so the client gets no error line, just the close.
        EXPECT_EQ(RecvToClose(client), "");
    }
    EXPECT_EQ(RelayConnection::WaitForResults(1)[0], E_ACCESSDENIED);
    // A session that got past its login is reported as ended even though it failed before relaying
    // anything.
    EXPECT_TRUE(m_Receiver.WaitFor(VP_STATUS_ENDED, 1, 0));
}

TEST_F(MailConnectionTest, ClientThatHalfClosesGetsEverythingTheServerSends) {
    proxytest::SetAccount("alice", "s3cret");
    // This mode has to win over the ECHO line StartServer writes before it. The HOST line has 35
    // bytes, so it alone satisfies "expect 20" and the client need not send anything.
    StartServer("pop3_default_mode = DO expect 20; fill 1048576; close\n" + std::string(kAlice));
    // The fixture's 200 could cut the megabyte short, so the wait is raised for this test.
    m_Manager.m_dwHalfCloseWait = static_cast<DWORD>(vxtest::kPatience.count());
    StartProxy();

    auto client = Connect(m_nPOP3);
    // Closes just the sending side; the client can still read.
    shutdown(client, SD_SEND);
    const std::string received = RecvToClose(client);
    ASSERT_EQ(received.size(), 1048576u);
    // Byte i is i % 251: byte 250 is 250 and byte 251 is 0 again. A lost 4096-byte block would
    // shift the values by 80 and show up. The loop stops at the first mismatch, which gives one
    // failure instead of a flood.
    bool bPattern = true;
    for (size_t i = 0; i < received.size() && bPattern; ++i)
        bPattern = static_cast<unsigned char>(received[i]) == i % 251;
    EXPECT_TRUE(bPattern);
}

// One thread keeps storing to the manager's members while eight connections read them.
TEST_F(MailConnectionTest, MembersTheProgramRewritesAreReadSafelyByTheWorkers) {
    proxytest::SetAccount("alice", "s3cret");
    StartServer(kAlice);
    StartProxy();
    std::atomic<bool> bDone{false};
    std::thread program([&] {
        for (unsigned n = 0; !bDone; ++n) {
            m_Manager.m_sUserName = ("user-" + std::to_string(n)).c_str();
            // The same value each time: the store is what competes with the readers, and another
            // number would change the HOST line the clients compare.
            m_Manager.m_dwMailQF = 100;
            m_Manager.m_bAuthenticate = TRUE;
        }
    });
    std::vector<std::thread> clients;
    std::atomic<int> nServed{0};
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&] {
            auto client = Connect(m_nPOP3);
            if (RecvLine(client) == kHostLine)
                ++nServed;
        });
    // The clients are joined before the writer is told to stop, so the rewriting covers their
    // whole run. Both joins come before the locals the threads refer to go away.
    for (auto& client : clients)
        client.join();
    bDone = true;
    program.join();
    EXPECT_EQ(nServed, 8);
}

} // namespace
