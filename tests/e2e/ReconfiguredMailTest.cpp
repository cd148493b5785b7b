// A mail program pointed at the local proxy end to end: its account switched
// by bin/vxpanelctl (as the programs page switches it) to local ports of the
// port block, the local proxy (bin/vxproxy) started on the mappings that the
// switch saved, and curl, using the account's new server and ports as the
// mail program would, relayed through the accelerator server (bin/vxaccel)
// to the real mail servers the account named before; switched back, the
// account is as it was.

#include "tests/e2e/AcceleratedMail.h"
#include "tests/e2e/MailMessages.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_free_port.h"
#include "tests/support/vxtest_registry_snapshot.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using e2e::RegDword;

constexpr char kAccountKey[] = "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001";
constexpr char kMappingKey[] = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping";

class ReconfiguredMail : public e2e::AcceleratedMail {
protected:
    // Outlook Express installed, with one account on the mail servers here
    // (a value the system never reads among its values), and the block of
    // local mail ports beginning at basePort.
    std::string ProgramSettings(std::uint16_t basePort) const {
        return "REGEDIT4\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer]\r\n"
               "\"Version\"=\"6.0.2800.1106\"\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Outlook Express]\r\n"
               "\"MediaVer\"=\"6,00,2800,1106\"\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping]\r\n"
               "\"BasePort\"=" +
               RegDword(basePort) + "\r\n\r\n[HKEY_CURRENT_USER\\" + kAccountKey +
               "]\r\n"
               "\"Account Name\"=\"Loopback mail\"\r\n"
               "\"POP3 Server\"=\"127.0.0.1\"\r\n\"POP3 Port\"=" +
               RegDword(m_pop3.Port()) + "\r\n\"POP3 User Name\"=\"alice\"\r\n" +
               "\"SMTP Server\"=\"127.0.0.1\"\r\n\"SMTP Port\"=" + RegDword(m_smtp.Port()) +
               "\r\n\"SMTP Display Name\"=\"Alice\"\r\n\r\n";
    }

    // vxpanelctl switching the account, run to its end.
    static vxtest::ProgramResult Switch(const char* command) {
        return vxtest::RunProgram({vxtest::BinDir() + "/vxpanelctl", command, "oe", "00000001"});
    }

    // A value of the account, or of a key of the port mapping, as its data
    // (a text without its NUL, a number as a number); nothing when absent.
    static std::optional<std::string> Text(HKEY root, const std::string& path, const char* name) {
        const auto value = vxtest::registry::GetAt(root, path, name);
        if (!value || value->first != REG_SZ)
            return std::nullopt;
        return value->second.substr(0, value->second.find('\0'));
    }
    static std::optional<DWORD> Number(HKEY root, const std::string& path, const char* name) {
        const auto value = vxtest::registry::GetAt(root, path, name);
        if (!value || value->first != REG_DWORD || value->second.size() != sizeof(DWORD))
            return std::nullopt;
        DWORD number = 0;
        std::memcpy(&number, value->second.data(), sizeof number);
        return number;
    }
};

TEST_F(ReconfiguredMail, TheProxyRelaysTheSwitchedAccountOnItsMappedPortsAndTheAccountComesBackExactly) {
    // The servers take their ports first, so that none takes one of the block.
    StartAccelerator({}, e2e::kServicePassword);
    ASSERT_FALSE(HasFatalFailure());
    const std::uint16_t basePort = vxtest::FreeLoopbackPorts(2);
    ASSERT_NE(basePort, 0);
    ASSERT_EQ(vxtest::ImportRegistry(ProgramSettings(basePort)), "");
    const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");

    // The SMTP server takes the block's first port, the POP3 server the next.
    const vxtest::ProgramResult enabled = Switch("enable");
    ASSERT_EQ(enabled.status, 0) << enabled.out << enabled.err;
    const std::uint16_t localSmtp = basePort, localPop3 = basePort + 1;
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kAccountKey, "SMTP Server"), "localhost");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kAccountKey, "POP3 Server"), "localhost");
    ASSERT_EQ(Number(HKEY_CURRENT_USER, kAccountKey, "SMTP Port"), localSmtp);
    ASSERT_EQ(Number(HKEY_CURRENT_USER, kAccountKey, "POP3 Port"), localPop3);
    const std::string mapping = std::string(kMappingKey);
    EXPECT_EQ(Text(HKEY_CURRENT_USER, mapping + "\\SMTP", std::to_string(localSmtp).c_str()),
              "127.0.0.1;" + std::to_string(m_smtp.Port()) + ";1");
    EXPECT_EQ(Text(HKEY_CURRENT_USER, mapping + "\\POP3", std::to_string(localPop3).c_str()),
              "127.0.0.1;" + std::to_string(m_pop3.Port()) + ";1");
    EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, mapping, "AvailPorts"), 0x3u);

    // The proxy reads the mappings the switch saved and listens on them.
    StartProxy(localPop3, localSmtp);
    ASSERT_FALSE(HasFatalFailure());

    // curl as the mail program, on the server and ports the account now has.
    const std::string waiting = e2e::MessageWithAttachments(20000, 2000);
    m_folder.Deliver(waiting);
    const vxtest::CurlResult fetched = Fetch("localhost", localPop3, 1);
    ASSERT_EQ(fetched.status, 0) << fetched.error << m_accel->ErrorOutput() << m_proxy->ErrorOutput();
    EXPECT_TRUE(fetched.body == waiting)
        << "the message fetched differs from the one waiting (" << fetched.body.size() << " bytes, waiting "
        << waiting.size() << ")";

    const std::string message = e2e::MessageWithAttachments(30000, 3000);
    const vxtest::CurlResult sent = Send("localhost", localSmtp, message);
    ASSERT_EQ(sent.status, 0) << sent.error << m_accel->ErrorOutput() << m_proxy->ErrorOutput();
    ASSERT_TRUE(m_smtp.WaitForMessages(1)) << m_smtp.ErrorOutput();
    const std::vector<std::string> stored = m_folder.Messages();
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_NE(std::find(stored.begin(), stored.end(), message), stored.end())
        << "the message sent is not stored";

    // Both sessions went through the accelerator, to the servers the account
    // named before it was switched.
    EXPECT_EQ(SessionStats("POP3").at("server"), "\"127.0.0.1:" + std::to_string(m_pop3.Port()) + "\"");
    EXPECT_EQ(SessionStats("SMTP").at("server"), "\"127.0.0.1:" + std::to_string(m_smtp.Port()) + "\"");

    // Switched back: the account's values as they were, only Bound added (0),
    // and the mappings and the slots given back.
    const vxtest::ProgramResult disabled = Switch("disable");
    ASSERT_EQ(disabled.status, 0) << disabled.out << disabled.err;
    const auto after = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
    EXPECT_EQ(vxtest::registry::WithoutValues(after, "Bound"),
              vxtest::registry::WithoutValues(before, "Bound"));
    EXPECT_EQ(Number(HKEY_CURRENT_USER, kAccountKey, "Bound"), 0u);
    EXPECT_FALSE(Text(HKEY_CURRENT_USER, mapping + "\\SMTP", std::to_string(localSmtp).c_str()));
    EXPECT_FALSE(Text(HKEY_CURRENT_USER, mapping + "\\POP3", std::to_string(localPop3).c_str()));
    EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, mapping, "AvailPorts"), 0u);
}

} // namespace
