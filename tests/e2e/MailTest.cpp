// Mail through the accelerator end to end: real curl as the mail program on
// the local proxy's mail ports (bin/vxproxy), the reference accelerator
// server (bin/vxaccel) relaying to real mail servers (dovecot's POP3 server,
// an aiosmtpd SMTP server) on one Maildir.

#include "runtime/ScramblePassword.h"
#include "tests/e2e/MailMessages.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_bodies.h"
#include "tests/support/vxtest_curl.h"
#include "tests/support/vxtest_free_port.h"
#include "tests/support/vxtest_mail_servers.h"
#include "tests/support/vxtest_modules.h"
#include "tests/support/vxtest_proxy_host.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

namespace {

constexpr char kServicePassword[] = "s3cret";
constexpr char kMailPassword[] = "mailpass";

std::string Dword(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return text;
}

// The numbers of a statistics line: "key=value" pairs.
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;)
        if (const size_t equals = word.find('='); equals != std::string::npos)
            fields[word.substr(0, equals)] = word.substr(equals + 1);
    return fields;
}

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

class MailThroughTheAccelerator : public testing::Test {
protected:
    void SetUp() override {
        for (const char* module :
             {"VxPanel.so", "VxMailProcessor.so", "VxDeflateEngine.so", "VxImageEngine.so"})
            ASSERT_EQ(vxtest::RegisterModule(module), 0) << module;
        ASSERT_NE(m_pop3.Port(), 0) << m_pop3.Problem();
        ASSERT_NE(m_smtp.Port(), 0) << m_smtp.ErrorOutput();
    }

    // vxaccel with the service account and the further settings, then the
    // proxy pointing at it and at the mail servers.
    void Start(const std::string& accelSettings = {}, const std::string& accountPassword = kServicePassword) {
        m_statsFile = vxtest::NewStatePath("accel-stats").string();
        m_accel = std::make_unique<vxtest::AccelServer>(
            "authenticate = yes\n" + accelSettings + "[account svc]\npassword = " + accountPassword + "\n",
            std::vector<std::string>{"--log", "--stats-file", m_statsFile});
        ASSERT_NE(m_accel->Port(), 0) << m_accel->ErrorOutput();
        StoreServicePassword();
        m_localPop3 = vxtest::FreeLoopbackPort();
        m_localSmtp = vxtest::FreeLoopbackPort();
        m_proxy = std::make_unique<vxtest::ProxyHost>(std::vector<std::string>{"--log"},
                                                      std::vector<std::string>{}, ProxySettings());
        ASSERT_NE(m_proxy->Port(), 0) << m_proxy->Problem();
        for (const auto& [port, name] : {std::pair{m_localPop3, "pop3"}, std::pair{m_localSmtp, "smtp"}})
            ASSERT_TRUE(m_proxy->Process().WaitForOutput(
                "vxproxy listening on 127.0.0.1:" + std::to_string(port) + " (" + name + ")"))
                << m_proxy->Output() << m_proxy->ErrorOutput();
    }

    // The account's password as the settings page stores it.
    static void StoreServicePassword() {
        const std::string scrambled = ScramblePassword(kServicePassword, SCRAMBLE_DEFAULT_KEY).str();
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\RadiusAuth", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(hKey, "UserPwd", 0, REG_SZ, reinterpret_cast<const BYTE*>(scrambled.c_str()),
                       static_cast<DWORD>(scrambled.size() + 1));
        RegCloseKey(hKey);
    }

    // The service account, the accelerator's mail ports, a quality factor at
    // which a picture engine would shrink a photo, and the mail mappings.
    std::string ProxySettings() const {
        return "REGEDIT4\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\RadiusAuth]\r\n"
               "\"Enabled\"=" +
               Dword(1) + "\r\n\"SavePasswd\"=" + Dword(1) +
               "\r\n\"UserID\"=\"svc\"\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\QFSettings]\r\n"
               "\"QF\"=" +
               Dword(30) +
               "\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\MAILSettings]\r\n"
               "\"Server\"=\"127.0.0.1\"\r\n\"POP3ServerPort\"=" +
               Dword(m_accel->Pop3Port()) + "\r\n\"SMTPServerPort\"=" + Dword(m_accel->SmtpPort()) +
               "\r\n\r\n"
               "[HKEY_CURRENT_USER\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\POP3]\r\n\"" +
               std::to_string(m_localPop3) + "\"=\"127.0.0.1;" + std::to_string(m_pop3.Port()) +
               ";\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\SMTP]\r\n\"" +
               std::to_string(m_localSmtp) + "\"=\"127.0.0.1;" + std::to_string(m_smtp.Port()) +
               ";\"\r\n\r\n";
    }

    vxtest::CurlResult Send(const std::string& message) const {
        return vxtest::RunCurl("smtp://127.0.0.1:" + std::to_string(m_localSmtp), {},
                               {"--verbose", "--mail-from", "sender@example.test", "--mail-rcpt",
                                "alice@example.test", "--upload-file", vxtest::StoredFile(message)});
    }

    vxtest::CurlResult Fetch(int number) const {
        return vxtest::RunCurl("pop3://127.0.0.1:" + std::to_string(m_localPop3) + "/" +
                                   std::to_string(number),
                               {}, {"--verbose", "--user", std::string("alice:") + kMailPassword});
    }

    // The accelerator's statistics line of the mail session of the protocol.
    std::map<std::string, std::string> SessionStats(const std::string& protocol) const {
        std::map<std::string, std::string> found;
        vxtest::Eventually([&] {
            std::ifstream stats(m_statsFile);
            for (std::string line; std::getline(stats, line);)
                if (line.rfind("mail ", 0) == 0 &&
                    line.find(" protocol=" + protocol + " ") != std::string::npos)
                    found = Fields(line);
            return !found.empty();
        });
        return found;
    }

    vxtest::MailFolder m_folder{"alice"};
    vxtest::DovecotPop3 m_pop3{m_folder, kMailPassword};
    vxtest::MaildirSmtp m_smtp{m_folder};
    std::string m_statsFile;
    std::unique_ptr<vxtest::AccelServer> m_accel;
    std::unique_ptr<vxtest::ProxyHost> m_proxy;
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
