#include "tests/support/vxtest_mail_servers.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_free_port.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vxtest {

namespace fs = std::filesystem;

namespace {

const char kUnprivileged[] = "nobody";

std::string GroupOf(const std::string& account) {
    const passwd* entry = getpwnam(account.c_str());
    const group* primary = entry ? getgrgid(entry->pw_gid) : nullptr;
    return primary ? primary->gr_name : account;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Whether something accepts connections on the loopback port.
bool Accepts(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace

std::string MailFolder::ServerAccount() {
    if (geteuid() == 0)
        return kUnprivileged;
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

std::vector<std::string> MailFolder::AsServerAccount() {
    if (geteuid() != 0)
        return {};
    return {"setpriv", "--reuid=" + std::string(kUnprivileged), "--regid=" + GroupOf(kUnprivileged),
            "--clear-groups"};
}

MailFolder::MailFolder(std::string user) : m_user(std::move(user)) {
    if (geteuid() == 0) {
        // The state root is private to root; the servers' account must reach its folder.
        std::string pattern = (fs::temp_directory_path() / "vxtest-mail-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
        m_outsideStateRoot = true;
        fs::permissions(m_path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    } else {
        m_path = NewStatePath("mail");
    }
    for (const char* folder : {"tmp", "new", "cur"})
        fs::create_directories(Maildir() / folder);
    GiveToServers();
}

MailFolder::~MailFolder() {
    std::error_code ignored;
    if (m_outsideStateRoot && !m_path.empty())
        fs::remove_all(m_path, ignored);
}

fs::path MailFolder::Maildir() const {
    return m_path / "mail" / m_user / "Maildir";
}

std::vector<std::string> MailFolder::Messages() const {
    std::vector<fs::path> files;
    for (const char* folder : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(Maildir() / folder))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> messages;
    for (const fs::path& file : files)
        messages.push_back(ReadFile(file));
    return messages;
}

void MailFolder::Deliver(const std::string& message) const {
    static int delivered = 0;
    const std::string name = std::to_string(++delivered) + ".vxtest";
    std::ofstream(Maildir() / "tmp" / name, std::ios::binary) << message;
    fs::rename(Maildir() / "tmp" / name, Maildir() / "new" / name);
    GiveToServers();
}

void MailFolder::GiveToServers() const {
    if (geteuid() != 0)
        return;
    const passwd* entry = getpwnam(kUnprivileged);
    if (!entry)
        return;
    const auto give = [&](const fs::path& path) {
        if (lchown(path.c_str(), entry->pw_uid, entry->pw_gid) != 0)
            ADD_FAILURE_AT(__FILE__, __LINE__) << "cannot hand " << path << " to " << kUnprivileged;
    };
    give(m_path);
    for (const auto& item : fs::recursive_directory_iterator(m_path))
        give(item.path());
}

DovecotPop3::DovecotPop3(const MailFolder& folder, const std::string& password)
    : m_folder(folder), m_dir(folder.Path() / "dovecot") {
    fs::create_directories(m_dir / "run");
    std::ofstream(m_dir / "passwd") << folder.User() << ":{PLAIN}" << password << "\n";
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
    const std::string account = MailFolder::ServerAccount();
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
    m_folder.GiveToServers();
    std::vector<std::string> command = MailFolder::AsServerAccount();
    command.insert(command.end(), {"/usr/sbin/dovecot", "-F", "-c", dir + "/dovecot.conf"});
    m_process = std::make_unique<ChildProcess>(command);
    if (Eventually([&] { return Accepts(port) || m_process->Ended(); }) && !m_process->Ended()) {
        m_port = port;
        return true;
    }
    // A port another process took first: the master ends with a bind error.
    const bool bindFailed =
        ReadFile(m_dir / "dovecot.log").find("Address already in use") != std::string::npos;
    m_process->Stop();
    return !bindFailed;
}

std::string DovecotPop3::Problem() const {
    return "dovecot (package dovecot-pop3d) did not start; on stderr:\n" +
           (m_process ? m_process->ErrorOutput() : std::string()) + "its log:\n" +
           ReadFile(m_dir / "dovecot.log");
}

MaildirSmtp::MaildirSmtp(const MailFolder& folder)
    : m_portFile(folder.Path() / "smtp.port"), m_process([&] {
          std::vector<std::string> command = MailFolder::AsServerAccount();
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
