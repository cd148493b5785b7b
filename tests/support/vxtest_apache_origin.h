#pragma once

// A real web server that asks for authentication, for the tests of HTTP
// authentication: Apache 2.4 (Debian packages apache2 and
// libapache2-mod-auth-gssapi) on a loopback address at a port that was free,
// stopped when the object goes. Its document root is served three times:
//
//   /open/...    to anyone;
//   /basic/...   with Basic authentication (mod_auth_basic), realm "Members";
//   /ntlm/...    with NTLM (mod_auth_gssapi with the NTLMSSP mechanism only,
//                bound to the connection: a client authenticates once per
//                connection; the challenge lines are "Negotiate", then "NTLM").
//
// Under root it runs as the unprivileged servers' account (as dovecot does,
// see vxtest_mail_servers.h) in a folder of its own outside the state root;
// otherwise as the test's user in the state root.

#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_server_account.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxtest {

struct ApacheAccount {
    std::string user;
    std::string password;
    std::string domain; // NTLM accounts only
};

class ApacheOrigin {
public:
    // Starts Apache on listenAddress (any 127.x.y.z address, so that two
    // origins have different host names) knowing the accounts given.
    ApacheOrigin(std::vector<ApacheAccount> basicAccounts, std::vector<ApacheAccount> ntlmAccounts,
                 std::string listenAddress = "127.0.0.1");
    ~ApacheOrigin();
    ApacheOrigin(const ApacheOrigin&) = delete;
    ApacheOrigin& operator=(const ApacheOrigin&) = delete;

    std::uint16_t Port() const { return m_port; }
    // "ADDRESS:PORT", as a URL names it.
    std::string Authority() const;
    // Why it did not start (Apache's messages, or that it is not installed).
    const std::string& Problem() const { return m_problem; }

    // Puts a file at urlPath ("/index.html") under the document root.
    void WriteFile(std::string_view urlPath, const std::string& bytes) const;
    // The requests it served, one line each: "<request line> <status>
    // <user>" (user "-" when none was authenticated).
    std::vector<std::string> LogLines() const;

private:
    bool StartOnFreePort();
    std::string ConfigText() const;
    std::string ReadErrorLog() const;

    std::unique_ptr<ServerFolder> m_folder;
    const std::string m_listenAddress;
    std::uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
    std::string m_problem;
};

} // namespace vxtest
