#pragma once

// bin/vxproxy, the local proxy's headless host, run as a real second process
// for a test: the registry of the test's state root seeded for it (web
// acceleration on, its HTTP port on a free loopback port) and started as the
// client program starts the proxy; stopped when the object goes, and a host
// that then does not end with 0 fails the test.

#include "tests/support/vxtest_child_process.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxtest {

class ProxyHost {
public:
    // Starts it with arguments ("--direct" for Direct Mode) and waits
    // (bounded) until its HTTP listener listens; a port that another process
    // took first is retried with a fresh one. wrapper, a program with its
    // arguments, starts it instead ("ip netns exec NAME"). moreSettings,
    // REGEDIT4 text, is imported after the host's own settings (a service
    // account, mail mappings).
    explicit ProxyHost(std::vector<std::string> arguments = {"--direct", "--log"},
                       std::vector<std::string> wrapper = {}, std::string moreSettings = {});
    ~ProxyHost();
    ProxyHost(const ProxyHost&) = delete;
    ProxyHost& operator=(const ProxyHost&) = delete;

    // Its HTTP proxy port, 0 when it did not come up (Problem() says why).
    std::uint16_t Port() const { return m_port; }
    // Why it did not come up: the registry could not be seeded, or what the
    // program printed.
    std::string Problem() const;
    // "127.0.0.1:PORT", as a browser's proxy setting names it.
    std::string Authority() const;

    // Waits, within a generous bound, for a notice line that begins with
    // text ("started http", "error http": what follows "notice: ") among the
    // ones it printed after the first `skip` of them; the count of notices
    // so far lets a test wait for the next one of a kind.
    bool WaitForNotice(std::string_view notice, size_t skip = 0);
    std::vector<std::string> Notices() const;

    ChildProcess& Process() { return *m_process; }
    std::string Output() const { return m_process ? m_process->Output() : std::string(); }
    std::string ErrorOutput() const { return m_process ? m_process->ErrorOutput() : std::string(); }
    // Its exit status after SIGTERM.
    int Stop() { return m_process->Stop(); }

private:
    bool StartOnFreePort(const std::vector<std::string>& arguments, const std::vector<std::string>& wrapper);

    const std::string m_moreSettings;
    std::uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
    std::string m_problem;
};

// Imports REGEDIT4 text into the test's state root with bin/vxreg; its
// diagnostics when that failed, else empty.
std::string ImportRegistry(const std::string& regText);

} // namespace vxtest
