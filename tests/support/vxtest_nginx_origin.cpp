/*
 * Runs nginx as a child process on a free port with a configuration written for it, and learns
 * what it served by reading its access log. The constructor makes the folder, then calls
 * StartOnFreePort until that returns true, which means that another attempt is pointless, not that
 * nginx runs; a nonzero m_port marks success. Each attempt rewrites the configuration, because the
 * port stands in it. WriteFile and the log readers work on the same folder and need no contact
 * with the process.
 */
#include "tests/support/vxtest_nginx_origin.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_free_port.h"

#include <fstream>
#include <sstream>

namespace vxtest {

namespace fs = std::filesystem;

namespace {

// nginx creates the temp folders named in its configuration, but not their parent, so "temp" has
// to exist before it starts.
fs::path NewFolder() {
    const fs::path folder = NewStatePath("nginx");
    fs::create_directories(folder / "html");
    fs::create_directories(folder / "temp");
    return folder;
}

} // namespace

NginxOrigin::NginxOrigin(std::string listenAddress, std::vector<std::string> wrapper)
    : m_folder(NewFolder()), m_listenAddress(std::move(listenAddress)), m_wrapper(std::move(wrapper)) {
    // The call in the condition does the work. If every attempt finds its port taken, m_port stays
    // 0 and m_problem holds the last attempt's messages.
    for (int attempt = 0; attempt < kPortAttempts && !StartOnFreePort(); ++attempt) {
    }
}

NginxOrigin::~NginxOrigin() {
    if (m_process)
        m_process->Stop();
}

// One process without workers or a daemon step: it serves as the user who
// starts it (no change of user even as root), and SIGTERM ends it. Every
// path it writes lies in the folder; requests are logged as their request
// line alone.
std::string NginxOrigin::ConfigText() const {
    // Reads m_port, so the port must be chosen before this is called. The error log goes to stderr
    // because StartOnFreePort searches the child's error output for the reason of a failure.
    const std::string folder = m_folder.string();
    std::ostringstream text;
    text << "daemon off;\n"
         << "master_process off;\n"
         << "pid " << folder << "/nginx.pid;\n"
         << "error_log stderr warn;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "    log_format request_line '$request';\n"
         << "    access_log " << folder << "/access.log request_line;\n";
    // Without these lines nginx would use its built-in temp paths, which the test's user may not
    // be able to write.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        text << "    " << kind << "_temp_path " << folder << "/temp/" << kind << ";\n";
    // The types of the pages the tests serve; anything else is octet-stream.
    text << "    types {\n"
         << "        text/html html;\n        text/css css;\n        text/plain txt;\n"
         << "        application/javascript js;\n        application/json json;\n"
         << "        image/png png;\n        image/jpeg jpg;\n"
         << "    }\n"
         << "    default_type application/octet-stream;\n"
         << "    server {\n"
         << "        listen " << m_listenAddress << ":" << m_port << ";\n"
         << "        root " << folder
         << "/html;\n"
         // Cookies for the browser-mode tests: set (persistent, session, for
         // another site's domain) and shown back as the request sent them.
         << "        location = /vx/cookie/persistent {\n"
         << "            add_header Set-Cookie \"kept=1; Max-Age=3600; Path=/\";\n"
         << "            return 200 \"persistent\\n\";\n"
         << "        }\n"
         << "        location = /vx/cookie/session {\n"
         << "            add_header Set-Cookie \"session=1; Path=/\";\n"
         << "            return 200 \"session\\n\";\n"
         << "        }\n"
         << "        location = /vx/cookie/foreign {\n"
         << "            add_header Set-Cookie \"foreign=1; Domain=other.example; Path=/\";\n"
         << "            return 200 \"foreign\\n\";\n"
         << "        }\n"
         << "        location = /vx/cookies {\n"
         << "            default_type text/plain;\n"
         << "            return 200 \"cookies: $http_cookie\\n\";\n"
         << "        }\n"
         << "        location = /vx/agent {\n"
         << "            default_type text/plain;\n"
         << "            return 200 \"agent: $http_user_agent\\n\";\n"
         << "        }\n"
         << "        location = /vx/redirect {\n"
         << "            return 302 /index.html;\n"
         << "        }\n"
         << "    }\n"
         << "}\n";
    return text.str();
}

// Returns true when the attempts should end, with nginx running or with a failure that a new port
// would not mend, and false when the port was taken.
bool NginxOrigin::StartOnFreePort() {
    // The port is free when chosen, but nginx binds it later; another process can take it in
    // between, hence the retries.
    m_port = FreeLoopbackPort();
    const fs::path config = m_folder / "nginx.conf";
    const fs::path pidFile = m_folder / "nginx.pid";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // nginx reads it.
    std::ofstream(config) << ConfigText();
    // A pid file left by an earlier attempt would end the wait below before this nginx listens.
    fs::remove(pidFile);
    std::vector<std::string> command = m_wrapper;
    // The wrapper's words come first, as in "ip netns exec NAME nginx -p ...". With -e, messages
    // from before the configuration is read go to stderr too.
    command.insert(command.end(),
                   {FindProgram("nginx"), "-p", m_folder.string(), "-c", config.string(), "-e", "stderr"});
    m_process = std::make_unique<ChildProcess>(command);
    if (!m_process->Started()) {
        m_problem = "nginx is not installed (scripts/setup installs nginx-light)";
        m_port = 0;
        return true; // no other port helps
    }
    // nginx writes its pid file once its socket listens.
    if (m_process->WaitForFile(pidFile))
        return true;
    // Waiting before reading lets nginx's last messages reach the output.
    m_process->Wait();
    m_problem = m_process->ErrorOutput();
    m_process.reset();
    // Other errors, such as a rejected configuration, would come back on any port, so just this
    // one asks for a retry.
    const bool portTaken = m_problem.find("Address already in use") != std::string::npos;
    m_port = 0;
    return !portTaken;
}

std::string NginxOrigin::Authority() const {
    // Names loopback whatever m_listenAddress is; a client in another namespace needs that
    // machine's address together with Port().
    return "127.0.0.1:" + std::to_string(m_port);
}

void NginxOrigin::WriteFile(std::string_view urlPath, const std::string& bytes) const {
    // relative_path drops the leading slash: "/a/big.bin" becomes "a/big.bin". Appending an
    // absolute path would replace the folder instead of extending it.
    const fs::path path = m_folder / "html" / fs::path(urlPath).relative_path();
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> NginxOrigin::RequestLines() const {
    std::vector<std::string> lines;
    // A log that does not exist yet reads as no lines, so this may be called before the first
    // request.
    std::ifstream log(m_folder / "access.log");
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

bool NginxOrigin::WaitForRequest(std::string_view requestLine) const {
    // Reads the whole log again at each try and compares whole lines. An equal request logged
    // earlier satisfies it at once.
    return Eventually([&] {
        for (const std::string& line : RequestLines())
            if (line == requestLine)
                return true;
        return false;
    });
}

} // namespace vxtest
