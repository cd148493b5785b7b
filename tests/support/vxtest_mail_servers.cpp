/*
 * Sets up a Maildir mailbox and runs two servers on it: dovecot, from which a test fetches
 * messages over POP3, and a Python SMTP script, which delivers into it. MailFolder owns the
 * folder, so it must be made before the servers and outlive them. They are started through
 * AsServerAccount, hence files the test makes are handed over with GiveToServers. Dovecot is told
 * its port and tried again when that is taken, while the script's port is read from a file.
 */
#include "tests/support/vxtest_mail_servers.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_free_port.h"
#include "tests/support/vxtest_server_account.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vxtest {

namespace fs = std::filesystem;

MailFolder::MailFolder(std::string user) : m_folder("mail"), m_user(std::move(user)) {
    for (const char* folder : {"tmp", "new", "cur"})
        fs::create_directories(Maildir() / folder);
    GiveToServers();
}

MailFolder::~MailFolder() = default;

fs::path MailFolder::Maildir() const {
    return m_folder.Path() / "mail" / m_user / "Maildir";
}

std::vector<std::string> MailFolder::Messages() const {
    std::vector<fs::path> files;
    for (const char* folder : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(Maildir() / folder))
            files.push_back(entry.path());
    // Directory iteration has no fixed order, so the paths are sorted: cur comes before new, and
    // names compare as text, 10.vxtest before 2.vxtest.
    std::sort(files.begin(), files.end());
    std::vector<std::string> messages;
    for (const fs::path& file : files)
        messages.push_back(ReadFile(file));
    return messages;
}

// The message is written in tmp and then renamed, so a server looking into new never meets half a
// file. The counter is shared by all MailFolder objects of the process, which keeps the names
// distinct.
void MailFolder::Deliver(const std::string& message) const {
    static int delivered = 0;
    const std::string name = std::to_string(++delivered) + ".vxtest";
    std::ofstream(Maildir() / "tmp" / name, std::ios::binary) << message;
    fs::rename(Maildir() / "tmp" / name, Maildir() / "new" / name);
    GiveToServers();
}

void MailFolder::GiveToServers() const {
    m_folder.GiveToServers();
}

DovecotPop3::DovecotPop3(const MailFolder& folder, const std::string& password)
    : m_folder(folder), m_dir(folder.Path() / "dovecot") {
    fs::create_directories(m_dir / "run");
    std::ofstream(m_dir / "passwd") << folder.User() << ":{PLAIN}" << password << "\n";
    // StartOnFreePort returns false only for a taken port, so other failures end the loop at once
    // with m_port still 0.
    for (int attempt = 0; attempt < kPortAttempts && !StartOnFreePort(); ++attempt) {
    }
}

DovecotPop3::~DovecotPop3() {
    if (m_process)
        m_process->Stop();
}

// One master in the foreground with the services POP3 needs, everything it
// writes in its folder; no chroot (which needs root) and no TLS.
bool DovecotPop3::StartOnFreePort() {
    const std::uint16_t port = FreeLoopbackPort();
    const std::string dir = m_dir.string();
    const std::string account = ServerAccount();
    const std::string group = GroupOf(account);
    std::ofstream(m_dir / "dovecot.conf")
        << "base_dir = " << dir << "/run\n"
        << "state_dir = " << dir << "/run/state\n"
        << "log_path = " << dir << "/dovecot.log\n"
        << "instance_name = vxtest-" << port << "\n"
        << "protocols = pop3\n"
        << "listen = 127.0.0.1\n"
        << "ssl = no\n"
        << "disable_plaintext_auth = no\n"
        << "auth_mechanisms = plain login\n"
        << "default_internal_user = " << account << "\n"
        << "default_internal_group = " << group << "\n"
        << "default_login_user = " << account << "\n"
        << "mail_location = maildir:" << m_folder.Path().string() << "/mail/%u/Maildir\n"
        << "pop3_uidl_format = %08Xu%08Xv\n"
        << "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = "
        << port << "\n  }\n  inet_listener pop3s {\n    port = 0\n  }\n}\n"
        << "service anvil {\n  chroot =\n}\n"
        << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " << dir
        << "/passwd\n}\n"
        << "userdb {\n  driver = static\n  args = uid=" << account << " gid=" << group
        << " home=" << m_folder.Path().string() << "/mail/%u\n}\n";
    // The configuration and password files were just written by the test, so they are handed over
    // before the server that reads them starts.
    m_folder.GiveToServers();
    std::vector<std::string> command = AsServerAccount();
    command.insert(command.end(), {"/usr/sbin/dovecot", "-F", "-c", dir + "/dovecot.conf"});
    m_process = std::make_unique<ChildProcess>(command);
    // A successful connection alone proves little, since another process may hold the port while
    // this master has failed to bind it; hence the second look at Ended.
    if (Eventually([&] { return Accepts("127.0.0.1", port) || m_process->Ended(); }) && !m_process->Ended()) {
        m_port = port;
        return true;
    }
    // A port another process took first: the master ends with a bind error.
    const bool bindFailed =
        ReadFile(m_dir / "dovecot.log").find("Address already in use") != std::string::npos;
    m_process->Stop();
    // True here means that another port would not help, not that the server runs; m_port tells the
    // two apart.
    return !bindFailed;
}

std::string DovecotPop3::Problem() const {
    return "dovecot (package dovecot-pop3d) did not start; on stderr:\n" +
           (m_process ? m_process->ErrorOutput() : std::string()) + "its log:\n" +
           ReadFile(m_dir / "dovecot.log");
}

// m_portFile is declared before m_process and so is set by the time the lambda puts it on the
// command line.
MaildirSmtp::MaildirSmtp(const MailFolder& folder)
    : m_portFile(folder.Path() / "smtp.port"), m_process([&] {
          std::vector<std::string> command = AsServerAccount();
          command.insert(command.end(),
                         {"/usr/bin/python3", std::string(VX_SOURCE_DIR) + "/tests/support/maildir_smtp.py",
                          "--maildir", folder.Maildir().string(), "--port-file", m_portFile.string()});
          return command;
      }()) {
    if (m_process.WaitForFile(m_portFile))
        std::ifstream(m_portFile) >> m_port;
}

MaildirSmtp::~MaildirSmtp() {
    m_process.Stop();
}

// Counts the "message: " marks in the whole error output at each look, so n is the total since the
// server started: after two deliveries, waiting for one more takes n = 3.
bool MaildirSmtp::WaitForMessages(size_t n) {
    return Eventually([&] {
        const std::string log = m_process.ErrorOutput();
        size_t count = 0;
        for (size_t at = log.find("message: "); at != std::string::npos; at = log.find("message: ", at + 1))
            ++count;
        return count >= n;
    });
}

} // namespace vxtest
