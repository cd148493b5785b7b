// Mail through the accelerator end to end: real curl as the mail program on
// the local proxy's mail ports (bin/vxproxy), the reference accelerator
// server (bin/vxaccel) relaying to real mail servers (dovecot's POP3 server,
// an aiosmtpd SMTP server) on one Maildir.

#include "tests/e2e/AcceleratedMail.h"
#include "tests/e2e/MailMessages.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_free_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// An environment variable of the test process, and so of the programs it starts.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() { unsetenv(m_name); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
};

// The proxy's mail ports mapped straight to the mail servers here.
class MailThroughTheAccelerator : public e2e::AcceleratedMail {
protected:
    void Start(const std::string& accelSettings = {},
               const std::string& accountPassword = e2e::kServicePassword) {
        StartAccelerator(accelSettings, accountPassword);
        if (HasFatalFailure())
            return;
        m_localPop3 = vxtest::FreeLoopbackPort();
        m_localSmtp = vxtest::FreeLoopbackPort();
        StartProxy(m_localPop3, m_localSmtp, Mappings());
    }

    std::string Mappings() const {
        return "[HKEY_CURRENT_USER\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\POP3]\r\n\"" +
               std::to_string(m_localPop3) + "\"=\"127.0.0.1;" + std::to_string(m_pop3.Port()) +
               ";\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\SMTP]\r\n\"" +
               std::to_string(m_localSmtp) + "\"=\"127.0.0.1;" + std::to_string(m_smtp.Port()) +
               ";\"\r\n\r\n";
    }

    vxtest::CurlResult Send(const std::string& message) const {
        return AcceleratedMail::Send("127.0.0.1", m_localSmtp, message);
    }
    vxtest::CurlResult Fetch(int number) const {
        return AcceleratedMail::Fetch("127.0.0.1", m_localPop3, number);
    }

    std::uint16_t m_localPop3 = 0;
    std::uint16_t m_localSmtp = 0;
};

TEST_F(MailThroughTheAccelerator, AMessageOfSeveralMegabytesIsSentAndFetchedBackByteForByte) {
    Start();
    const std::string message = e2e::MessageWithAttachments(3 << 20, 1 << 20);

    const vxtest::CurlResult sent = Send(message);
    ASSERT_EQ(sent.status, 0) << sent.error << m_accel->ErrorOutput() << m_proxy->ErrorOutput();
    // The proxy answers EHLO itself, and curl falls back to HELO.
    EXPECT_NE(sent.error.find("< 501 EHLO Not Supported"), std::string::npos) << sent.error;
    EXPECT_NE(sent.error.find("> HELO "), std::string::npos) << sent.error;
    ASSERT_TRUE(m_smtp.WaitForMessages(1)) << m_smtp.ErrorOutput();
    const std::vector<std::string> stored = m_folder.Messages();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0] == message) << "the message in the Maildir differs from the one sent ("
                                      << stored[0].size() << " bytes, sent " << message.size() << ")";
    // The text part travelled compressed: the link carried less than the message.
    const auto smtp = SessionStats("SMTP");
    EXPECT_LT(std::stoull(smtp.at("client_in")), message.size());
    EXPECT_GE(std::stoull(smtp.at("server_out")), message.size());

    const vxtest::CurlResult fetched = Fetch(1);
    ASSERT_EQ(fetched.status, 0) << fetched.error << m_accel->ErrorOutput() << m_proxy->ErrorOutput();
    EXPECT_TRUE(fetched.body == message) << "the message fetched differs from the one sent ("
                                         << fetched.body.size() << " bytes, sent " << message.size() << ")";
    const auto pop3 = SessionStats("POP3");
    EXPECT_LT(std::stoull(pop3.at("link_out")), message.size());
    EXPECT_GE(std::stoull(pop3.at("server_in")), message.size());
    std::cout << "SMTP session: " << smtp.at("client_in") << " bytes on the link, " << smtp.at("server_out")
              << " to the mail server; POP3 session: " << pop3.at("server_in")
              << " bytes from the mail server, " << pop3.at("link_out") << " on the link; the message has "
              << message.size() << " bytes\n";
}

TEST_F(MailThroughTheAccelerator, ARefusedLoginAnswersEachClientInItsOwnProtocol) {
    // After the refusal the credential prompt cannot be shown (no one to ask):
    // nothing new to try, so each login ends with the refusal.
    const std::string script = vxtest::NewStatePath("prompts").string();
    std::ofstream(script) << "fail 50\nfail 50\n";
    ScopedEnvironment prompts("VX_PROMPT_SCRIPT", script);
    Start({}, "another password");

    const vxtest::CurlResult fetched = Fetch(1);
    EXPECT_NE(fetched.status, 0);
    EXPECT_NE(
        fetched.error.find("< -ERR 470 Can't Authenticate Torlesk Server. Check User Name and Password."),
        std::string::npos)
        << fetched.error;

    const vxtest::CurlResult sent = Send(e2e::MessageWithAttachments(1000, 100));
    EXPECT_NE(sent.status, 0);
    EXPECT_NE(sent.error.find("< 421 4.7.0 Can't Authenticate Torlesk Server. Check User Name and Password."),
              std::string::npos)
        << sent.error;
    EXPECT_EQ(sent.error.find("-ERR"), std::string::npos) << sent.error;
    EXPECT_TRUE(m_folder.Messages().empty());
}

TEST_F(MailThroughTheAccelerator, ALinkDroppedInsideDataDeliversNothing) {
    Start("mail_drop_after = 4096\n");

    const vxtest::CurlResult sent = Send(e2e::MessageWithAttachments(1 << 20, 1 << 16));
    EXPECT_NE(sent.status, 0) << sent.error;
    // The relay's end closed the mail server's connection without the message's end.
    ASSERT_TRUE(m_accel->WaitForLog("SMTP relay ended (the link ended)")) << m_accel->ErrorOutput();
    EXPECT_TRUE(m_folder.Messages().empty());
    EXPECT_EQ(m_smtp.ErrorOutput().find("message: "), std::string::npos) << m_smtp.ErrorOutput();
}

TEST_F(MailThroughTheAccelerator, ALinkDroppedInsideRetrLeavesTheMessageOnTheServer) {
    const std::string message = e2e::MessageWithAttachments(1 << 20, 1 << 16);
    m_folder.Deliver(message);
    Start("mail_drop_after = 4096\n");

    const vxtest::CurlResult fetched = Fetch(1);
    EXPECT_NE(fetched.status, 0) << fetched.error;
    EXPECT_LT(fetched.body.size(), message.size());
    ASSERT_TRUE(m_accel->WaitForLog("POP3 relay ended (the link ended)")) << m_accel->ErrorOutput();
    const std::vector<std::string> stored = m_folder.Messages();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0] == message);
}

} // namespace
