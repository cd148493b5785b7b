#pragma once

// What the mail tests share: real mail servers (dovecot's POP3 server, an
// aiosmtpd SMTP server) on one Maildir, the reference accelerator server
// (bin/vxaccel) relaying to them, and the local proxy's host (bin/vxproxy)
// logging in to it, with curl as the mail program on the proxy's mail ports.

#include "tests/support/vxtest_accel_server.h"
#include "tests/support/vxtest_curl.h"
#include "tests/support/vxtest_mail_servers.h"
#include "tests/support/vxtest_proxy_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace e2e {

inline constexpr char kServicePassword[] = "s3cret";
inline constexpr char kMailPassword[] = "mailpass";

// "dword:0000abcd", as a .reg file writes a number.
std::string RegDword(unsigned value);

class AcceleratedMail : public testing::Test {
protected:
    // The modules the proxy loads are registered and the mail servers run.
    void SetUp() override;

    // vxaccel with the service account and the further settings.
    void StartAccelerator(const std::string& accelSettings, const std::string& accountPassword);
    // The proxy pointing at the accelerator, with the further settings
    // (REGEDIT4 sections: mail mappings), waited for until it listens on the
    // local POP3 and SMTP ports.
    void StartProxy(std::uint16_t localPop3, std::uint16_t localSmtp, const std::string& moreSettings = {});

    // curl sending a message, and fetching message number, through the
    // local port of host.
    vxtest::CurlResult Send(const std::string& host, std::uint16_t port, const std::string& message) const;
    vxtest::CurlResult Fetch(const std::string& host, std::uint16_t port, int number) const;

    // The accelerator's statistics line of the mail session of the protocol.
    std::map<std::string, std::string> SessionStats(const std::string& protocol) const;

    vxtest::MailFolder m_folder{"alice"};
    vxtest::DovecotPop3 m_pop3{m_folder, kMailPassword};
    vxtest::MaildirSmtp m_smtp{m_folder};
    std::string m_statsFile;
    std::unique_ptr<vxtest::AccelServer> m_accel;
    std::unique_ptr<vxtest::ProxyHost> m_proxy;

private:
    // The service account, the accelerator's mail ports and a quality factor
    // at which a picture engine would shrink a photo.
    std::string ServiceSettings() const;
};

} // namespace e2e
