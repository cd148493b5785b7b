/*
 * Seeds the registry, starts vxproxy as a child process and judges its state by what it prints.
 * The constructor repeats StartOnFreePort until it returns true, which means that no further
 * attempt helps; m_port is set once the listening line has appeared and stays 0 otherwise. Notices
 * are not stored but picked out of the child's output at each call. The destructor stops a host
 * that came up and turns a nonzero exit status into a test failure.
 */
#include "tests/support/vxtest_proxy_host.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_free_port.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vxtest {

namespace {

constexpr std::string_view kNoticePrefix = "notice: ";

// Eight hexadecimal digits, as REGEDIT4 text writes a DWORD: 8080 gives "dword:00001f90". That is
// 14 characters and the terminator, which fit in the 16 bytes.
std::string Dword(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return text;
}

// Web acceleration on, the HTTP proxy port; the service account off (Direct
// Mode logs in nowhere).
std::string ProxySettings(std::uint16_t port) {
    return "REGEDIT4\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\HTTPSettings]\r\n"
           "\"Enabled\"=" +
           Dword(1) + "\r\n\"ClientPort\"=" + Dword(port) +
           "\r\n\"Server\"=\"127.0.0.1\"\r\n\"ServerPort\"=" + Dword(9) +
           "\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\RadiusAuth]\r\n"
           "\"Enabled\"=" +
           Dword(0) + "\r\n\r\n";
}

} // namespace

std::string ImportRegistry(const std::string& regText) {
    const std::string file = NewStatePath("import").string() + ".reg";
    // The temporary stream is closed here, so vxreg finds the complete file.
    std::ofstream(file, std::ios::binary) << regText;
    const ProgramResult run = RunProgram({BinDir() + "/vxreg", "import", file});
    // The fixed text in front keeps the result nonempty even when vxreg printed nothing, as
    // callers take an empty string for success.
    return run.status == 0 ? std::string() : "vxreg import failed: " + run.err;
}

ProxyHost::ProxyHost(std::vector<std::string> arguments, std::vector<std::string> wrapper,
                     std::string moreSettings)
    : m_moreSettings(std::move(moreSettings)) {
    for (int attempt = 0; attempt < kPortAttempts && !StartOnFreePort(arguments, wrapper); ++attempt) {
    }
}

// A host that does not end cleanly (a crash, a sanitizer's report, a stop
// that hangs) fails the test that ran it.
ProxyHost::~ProxyHost() {
    // A host that never came up is not judged by its exit status here; Port() is 0 and Problem()
    // tells the reason.
    if (!m_process || !m_port)
        return;
    const int status = m_process->Stop();
    if (status != 0)
        ADD_FAILURE() << "vxproxy ended with status " << status << "; on stderr:\n"
                      << m_process->ErrorOutput();
}

// A port taken by another process shows as an error notice of the HTTP
// listener instead of its listening line.
bool ProxyHost::StartOnFreePort(const std::vector<std::string>& arguments,
                                const std::vector<std::string>& wrapper) {
    // Another process can take the port before the host binds it, which is why a failed bind leads
    // to a new attempt.
    const std::uint16_t port = FreeLoopbackPort();
    // Both imports come before the start, so the host finds its settings in place. The caller's
    // text goes second, so its values replace equal ones of the first.
    m_problem = ImportRegistry(ProxySettings(port));
    if (m_problem.empty() && !m_moreSettings.empty())
        m_problem = ImportRegistry(m_moreSettings);
    // A failed import has nothing to do with the port, so the attempts end.
    if (!m_problem.empty())
        return true;
    std::vector<std::string> command = wrapper;
    command.push_back(BinDir() + "/vxproxy");
    command.insert(command.end(), arguments.begin(), arguments.end());
    m_process = std::make_unique<ChildProcess>(command);

    // The text after the number keeps port 808 from matching a line about 8080, and the newline
    // makes sure that the line is complete.
    const std::string listening = "vxproxy listening on 127.0.0.1:" + std::to_string(port) + " (http)\n";
    bool bindFailed = false;
    // Ends on the listening line, on the listener's error or on the end of the process, so a
    // failed start does not use up the whole bound. The result is ignored because the output is
    // examined again below.
    Eventually([&] {
        const std::string output = m_process->Output();
        bindFailed = output.find(std::string(kNoticePrefix) + "error http") != std::string::npos;
        return output.find(listening) != std::string::npos || bindFailed || m_process->Ended();
    });
    if (m_process->Output().find(listening) != std::string::npos) {
        m_port = port;
        return true;
    }
    if (!bindFailed)
        return true; // it ended, or never listened: the test shows its output
    // The host may still run without its HTTP listener; it is stopped before the next attempt
    // replaces m_process.
    m_process->Stop();
    return false;
}

// Gives text even for a host that runs well, so Port(), not this, tells whether it came up.
std::string ProxyHost::Problem() const {
    if (!m_problem.empty())
        return m_problem;
    return "vxproxy printed:\n" + Output() + "and on stderr:\n" + ErrorOutput();
}

std::string ProxyHost::Authority() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> ProxyHost::Notices() const {
    std::vector<std::string> notices;
    std::istringstream lines(Output());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(kNoticePrefix, 0) == 0)
            notices.push_back(line.substr(kNoticePrefix.size()));
    return notices;
}

// With three notices so far, skip 3 starts at index 3, the fourth. While there are no more than
// skip, the loop has nothing to look at and the wait goes on.
bool ProxyHost::WaitForNotice(std::string_view notice, size_t skip) {
    return Eventually([&] {
        const std::vector<std::string> notices = Notices();
        for (size_t i = skip; i < notices.size(); ++i)
            if (notices[i].rfind(notice, 0) == 0)
                return true;
        return false;
    });
}

} // namespace vxtest
