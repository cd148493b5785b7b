/*
 * Builds the chain the mail tests run on, from curl through the proxy and the accelerator to the
 * mail servers. SetUp must pass first, then StartAccelerator, then StartProxy, whose registry text
 * reads ports from the running accelerator. Send and Fetch drive curl against a given port, and
 * SessionStats afterwards reads what the accelerator wrote to the statistics file named in
 * StartAccelerator.
 */
#include "tests/e2e/AcceleratedMail.h"

#include "runtime/ScramblePassword.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_bodies.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_modules.h"

#include <platform/registry.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// The numbers of a statistics line: "key=value" pairs.
std::map<std::string, std::string> Fields(const std::string& line) {
    // Splits at the first '=', so a value may hold more of them. Words without one are skipped,
    // and a repeated key keeps its last value: "mail protocol=POP3 link_out=10" gives two entries.
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;)
        if (const size_t equals = word.find('='); equals != std::string::npos)
            fields[word.substr(0, equals)] = word.substr(equals + 1);
    return fields;
}

// The account's password as the settings page stores it.
void StoreServicePassword() {
    const std::string scrambled = ScramblePassword(kServicePassword, SCRAMBLE_DEFAULT_KEY).str();
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\RadiusAuth", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // REG_SZ data counts its terminating null, hence the extra byte.
    RegSetValueExA(hKey, "UserPwd", 0, REG_SZ, reinterpret_cast<const BYTE*>(scrambled.c_str()),
                   static_cast<DWORD>(scrambled.size() + 1));
    RegCloseKey(hKey);
}

} // namespace

std::string RegDword(unsigned value) {
    // Six characters of prefix, eight hex digits and the null take 15 of the 16 bytes; 30 becomes
    // "dword:0000001e".
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return text;
}

void AcceleratedMail::SetUp() {
    for (const char* module : {"VxPanel.so", "VxMailProcessor.so", "VxDeflateEngine.so", "VxImageEngine.so"})
        ASSERT_EQ(vxtest::RegisterModule(module), 0) << module;
    ASSERT_NE(m_pop3.Port(), 0) << m_pop3.Problem();
    ASSERT_NE(m_smtp.Port(), 0) << m_smtp.ErrorOutput();
}

void AcceleratedMail::StartAccelerator(const std::string& accelSettings, const std::string& accountPassword) {
    m_statsFile = vxtest::NewStatePath("accel-stats").string();
    // accelSettings lands ahead of the account section, so its lines belong to the top level and
    // the last must end in a newline, or it would run into "[account svc]".
    m_accel = std::make_unique<vxtest::AccelServer>(
        "authenticate = yes\n" + accelSettings + "[account svc]\npassword = " + accountPassword + "\n",
        std::vector<std::string>{"--log", "--stats-file", m_statsFile});
    ASSERT_NE(m_accel->Port(), 0) << m_accel->ErrorOutput();
    // The stored password is kServicePassword whatever accountPassword says; passing a different
    // one makes the accelerator refuse the login.
    StoreServicePassword();
}

void AcceleratedMail::StartProxy(std::uint16_t localPop3, std::uint16_t localSmtp,
                                 const std::string& moreSettings) {
    m_proxy = std::make_unique<vxtest::ProxyHost>(
        std::vector<std::string>{"--log"}, std::vector<std::string>{}, ServiceSettings() + moreSettings);
    ASSERT_NE(m_proxy->Port(), 0) << m_proxy->Problem();
    // Both ports must match the mappings in moreSettings, otherwise the expected lines never
    // appear and the wait fails.
    for (const auto& [port, name] : {std::pair{localPop3, "pop3"}, std::pair{localSmtp, "smtp"}})
        ASSERT_TRUE(m_proxy->Process().WaitForOutput(
            "vxproxy listening on 127.0.0.1:" + std::to_string(port) + " (" + name + ")"))
            << m_proxy->Output() << m_proxy->ErrorOutput();
}

std::string AcceleratedMail::ServiceSettings() const {
    // Needs m_accel to be set. UserPwd is left out here because StoreServicePassword writes it
    // under the same key. The closing blank line lets further sections be appended directly.
    return "REGEDIT4\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\RadiusAuth]\r\n"
           "\"Enabled\"=" +
           RegDword(1) + "\r\n\"SavePasswd\"=" + RegDword(1) +
           "\r\n\"UserID\"=\"svc\"\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\QFSettings]\r\n"
           "\"QF\"=" +
           RegDword(30) +
           "\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\MAILSettings]\r\n"
           "\"Server\"=\"127.0.0.1\"\r\n\"POP3ServerPort\"=" +
           RegDword(m_accel->Pop3Port()) + "\r\n\"SMTPServerPort\"=" + RegDword(m_accel->SmtpPort()) +
           "\r\n\r\n";
}

vxtest::CurlResult AcceleratedMail::Send(const std::string& host, std::uint16_t port,
                                         const std::string& message) const {
    // With --verbose curl prints the protocol dialogue to its error output, where tests look for
    // the servers' replies.
    return vxtest::RunCurl("smtp://" + host + ":" + std::to_string(port), {},
                           {"--verbose", "--mail-from", "sender@example.test", "--mail-rcpt",
                            "alice@example.test", "--upload-file", vxtest::StoredFile(message)});
}

vxtest::CurlResult AcceleratedMail::Fetch(const std::string& host, std::uint16_t port, int number) const {
    return vxtest::RunCurl("pop3://" + host + ":" + std::to_string(port) + "/" + std::to_string(number), {},
                           {"--verbose", "--user", std::string("alice:") + kMailPassword});
}

std::map<std::string, std::string> AcceleratedMail::SessionStats(const std::string& protocol) const {
    std::map<std::string, std::string> found;
    // Each try reads the file again from the start, as the line may be written after curl has
    // exited. The last matching line wins; if none turns up the map stays empty, and at() on it
    // throws.
    vxtest::Eventually([&] {
        std::ifstream stats(m_statsFile);
        for (std::string line; std::getline(stats, line);)
            if (line.rfind("mail ", 0) == 0 && line.find(" protocol=" + protocol + " ") != std::string::npos)
                found = Fields(line);
        return !found.empty();
    });
    return found;
}

} // namespace e2e
