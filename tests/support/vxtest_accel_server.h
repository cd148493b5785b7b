#pragma once

// The reference accelerator server (bin/vxaccel) run as a real second process
// for a test, with its configuration file and its statistics lines in a
// folder of the test's state root; stopped when the object goes.

#include "tests/support/vxtest_child_process.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vxtest {

class AccelServer {
public:
    // Starts it with configText as its configuration, and waits (bounded)
    // until it listens or ends. arguments follow the configuration and port
    // file options; wrapper, a program with its arguments, starts it instead
    // (as prlimit does, with other limits).
    explicit AccelServer(const std::string& configText, std::vector<std::string> arguments = {"--log"},
                         std::vector<std::string> wrapper = {});
    ~AccelServer();
    AccelServer(const AccelServer&) = delete;
    AccelServer& operator=(const AccelServer&) = delete;

    // The ports of its HTTP, POP3 and SMTP listeners, 0 when it did not start
    // (ErrorOutput then says why). Port() is the HTTP one, where the test
    // modes are the tests' usual choice.
    std::uint16_t Port() const { return m_port; }
    std::uint16_t Pop3Port() const { return m_pop3Port; }
    std::uint16_t SmtpPort() const { return m_smtpPort; }
    // Waits, within a generous bound, until its diagnostic output holds text.
    bool WaitForLog(std::string_view text) { return m_process.WaitForError(text); }
    // Its exit status after SIGTERM (or of a server that has already ended).
    int Stop() { return m_process.Stop(); }
    std::string Output() const { return m_process.Output(); }
    // Its diagnostic lines; all of them once it has ended.
    std::string ErrorOutput() const { return m_process.ErrorOutput(); }
    // Waits, within a generous bound, for the statistics line of the request
    // for url (docs/vxaccel.md, Statistics); empty when none came.
    std::string RequestStats(const std::string& url) const;
    // The number after " key=" in a statistics line (a failure of the test
    // when there is none).
    static unsigned long long StatsValue(const std::string& line, const std::string& key);

private:
    static std::filesystem::path NewFolder(const std::string& configText);
    static std::vector<std::string> Command(const std::filesystem::path& folder,
                                            std::vector<std::string> arguments,
                                            std::vector<std::string> wrapper);

    const std::filesystem::path m_folder;
    ChildProcess m_process;
    std::uint16_t m_port = 0;
    std::uint16_t m_pop3Port = 0;
    std::uint16_t m_smtpPort = 0;
};

} // namespace vxtest
