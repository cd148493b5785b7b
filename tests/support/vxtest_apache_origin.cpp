/*
 * Prepares a folder with password files, a configuration and documents, and runs Apache on it as a
 * child process. The constructor tries one port after another until StartOnFreePort says that no
 * further try is of use. After that, WriteFile adds documents to the running server and LogLines
 * reads back what it logged.
 */
#include "tests/support/vxtest_apache_origin.h"

#include "tests/support/vxtest_free_port.h"
#include "tests/support/vxtest_server_account.h"

#include <fstream>
#include <sstream>

namespace vxtest {

namespace fs = std::filesystem;

namespace {

constexpr char kModules[] = "/usr/lib/apache2/modules/";

// A line of mod_authn_file's password file (bcrypt), as htpasswd writes it:
// Apache takes plain passwords only on Windows.
std::string BasicPasswordLine(const ApacheAccount& account) {
    // With -n htpasswd prints the line instead of changing a file; it prints an empty line after
    // it, so the output is cut at the first line end.
    const ProgramResult result =
        RunProgram({FindProgram("htpasswd"), "-nbB", account.user, account.password});
    std::string line = result.out.substr(0, result.out.find('\n'));
    return line + "\n";
}

} // namespace

ApacheOrigin::ApacheOrigin(std::vector<ApacheAccount> basicAccounts, std::vector<ApacheAccount> ntlmAccounts,
                           std::string listenAddress)
    : m_folder(std::make_unique<ServerFolder>("apache")), m_listenAddress(std::move(listenAddress)) {
    const fs::path root = m_folder->Path();
    fs::create_directories(root / "docs");
    fs::create_directories(root / "run");
    std::ofstream basic(root / "basic_users");
    for (const ApacheAccount& account : basicAccounts)
        basic << BasicPasswordLine(account);
    // gss-ntlmssp's acceptor reads "DOMAIN:user:password" lines from the file
    // that NTLM_USER_FILE names.
    std::ofstream ntlm(root / "ntlm_users");
    for (const ApacheAccount& account : ntlmAccounts)
        ntlm << account.domain << ":" << account.user << ":" << account.password << "\n";
    // Both streams are still in scope when Apache starts below, so they are closed here to get
    // their buffered lines into the files first.
    basic.close();
    ntlm.close();
    // A port that was free may be taken before Apache binds it, hence several attempts.
    for (int attempt = 0; attempt < kPortAttempts && !StartOnFreePort(); ++attempt) {
    }
}

ApacheOrigin::~ApacheOrigin() {
    if (m_process)
        m_process->Stop();
}

// One process tree in the foreground whose every file lies in the folder;
// each request is logged with its status and user.
std::string ApacheOrigin::ConfigText() const {
    const std::string root = m_folder->Path().string();
    std::ostringstream text;
    text << "ServerRoot " << root << "\n"
         << "PidFile " << root << "/run/httpd.pid\n"
         << "Mutex file:" << root << "/run default\n"
         << "Listen " << m_listenAddress << ":" << m_port << "\n"
         << "ServerName " << m_listenAddress << "\n";
    // "alias" gives "LoadModule alias_module /usr/lib/apache2/modules/mod_alias.so".
    for (const char* module : {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user",
                               "auth_basic", "auth_gssapi", "alias", "mime"})
        text << "LoadModule " << module << "_module " << kModules << "mod_" << module << ".so\n";
    text << "ErrorLog " << root << "/run/error.log\n"
         << "LogLevel warn\n"
         << "LogFormat \"%r %>s %u\" requests\n"
         << "CustomLog " << root << "/run/access.log requests\n"
         << "TypesConfig /etc/mime.types\n"
         << "KeepAlive On\n"
         << "DocumentRoot " << root << "/docs\n"
         << "<Directory " << root << "/docs>\n  Require all granted\n</Directory>\n"
         << "Alias /open " << root << "/docs\n"
         << "Alias /basic " << root << "/docs\n"
         << "Alias /ntlm " << root << "/docs\n"
         << "<Location /basic>\n  AuthType Basic\n  AuthName \"Members\"\n  AuthUserFile " << root
         << "/basic_users\n  Require valid-user\n</Location>\n"
         << "<Location /ntlm>\n  AuthType GSSAPI\n  AuthName \"NTLM\"\n  GssapiAllowedMech ntlmssp\n"
         << "  GssapiConnectionBound On\n  Require valid-user\n</Location>\n";
    return text.str();
}

// True ends the constructor's attempts, whether Apache runs or has failed for a reason that
// another port would not cure; m_port is 0 in the second case. False asks for another port.
bool ApacheOrigin::StartOnFreePort() {
    m_port = FreeLoopbackPort();
    const fs::path root = m_folder->Path();
    const fs::path config = root / "httpd.conf";
    std::ofstream(config) << ConfigText();
    // An error log left by the attempt before would bring its "Address already in use" into this
    // attempt's messages and cause a needless retry.
    fs::remove(root / "run" / "httpd.pid");
    fs::remove(root / "run" / "error.log");
    // Comes after httpd.conf is written and before Apache starts, so that it covers this attempt's
    // configuration too.
    m_folder->GiveToServers();
    std::vector<std::string> command = AsServerAccount();
    // Without -DFOREGROUND Apache would detach, and the process watched here would end while the
    // server ran on.
    command.insert(command.end(), {FindProgram("apache2"), "-f", config.string(), "-DFOREGROUND"});
    ChildEnvironment environment;
    environment.set.push_back("NTLM_USER_FILE=" + (root / "ntlm_users").string());
    m_process = std::make_unique<ChildProcess>(command, environment);
    if (!m_process->Started()) {
        m_problem =
            "apache2 is not installed (scripts/setup installs apache2 and libapache2-mod-auth-gssapi)";
        m_port = 0;
        return true;
    }
    // A connection alone proves little, since another process that took the port may have accepted
    // it; Apache must also still be running.
    if (Eventually([&] { return Accepts(m_listenAddress, m_port) || m_process->Ended(); }) &&
        !m_process->Ended())
        return true;
    // Stopping comes before reading, so that the error output is complete.
    m_process->Stop();
    m_problem = m_process->ErrorOutput() + ReadErrorLog();
    m_process.reset();
    m_port = 0;
    return m_problem.find("Address already in use") == std::string::npos;
}

std::string ApacheOrigin::ReadErrorLog() const {
    return ReadFile(m_folder->Path() / "run" / "error.log");
}

std::string ApacheOrigin::Authority() const {
    return m_listenAddress + ":" + std::to_string(m_port);
}

void ApacheOrigin::WriteFile(std::string_view urlPath, const std::string& bytes) const {
    // relative_path drops the leading slash; joining "/a/b.html" as it is would replace the folder
    // by that absolute path instead of giving docs/a/b.html.
    const fs::path path = m_folder->Path() / "docs" / fs::path(urlPath).relative_path();
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    m_folder->GiveToServers();
}

std::vector<std::string> ApacheOrigin::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream log(ReadFile(m_folder->Path() / "run" / "access.log"));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

} // namespace vxtest
