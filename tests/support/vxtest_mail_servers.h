#pragma once

// Real mail servers for the tests that send and fetch mail through the
// proxy, run unprivileged on 127.0.0.1 and stopped when their objects go:
// dovecot's POP3 server (Debian package dovecot-pop3d) and an SMTP server
// (maildir_smtp.py on aiosmtpd, package python3-aiosmtpd), both on one
// mailbox, a Maildir, in a server folder (vxtest_server_account.h).

#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_server_account.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vxtest {

// The folder of the mail servers and the mailbox of one user in it.
class MailFolder {
public:
    explicit MailFolder(std::string user);
    ~MailFolder();
    MailFolder(const MailFolder&) = delete;
    MailFolder& operator=(const MailFolder&) = delete;

    const std::filesystem::path& Path() const { return m_folder.Path(); }
    const std::string& User() const { return m_user; }
    // The user's Maildir, with its tmp, new and cur folders.
    std::filesystem::path Maildir() const;
    // The messages of the Maildir (new and cur), each file's bytes.
    std::vector<std::string> Messages() const;
    // Puts a message into new/, as a delivery would.
    void Deliver(const std::string& message) const;
    // Hands what the test made in the folder to the servers' account.
    void GiveToServers() const;

private:
    ServerFolder m_folder;
    std::string m_user;
};

// dovecot serving POP3 for the folder's user with the password given
// (USER/PASS and SASL PLAIN and LOGIN, no TLS).
class DovecotPop3 {
public:
    DovecotPop3(const MailFolder& folder, const std::string& password);
    ~DovecotPop3();
    DovecotPop3(const DovecotPop3&) = delete;
    DovecotPop3& operator=(const DovecotPop3&) = delete;

    // Its port, 0 when it did not start (Problem() says why).
    std::uint16_t Port() const { return m_port; }
    std::string Problem() const;

private:
    bool StartOnFreePort();

    const MailFolder& m_folder;
    std::filesystem::path m_dir;
    std::uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

// maildir_smtp.py delivering every message it accepts into the folder's
// Maildir, whole or not at all.
class MaildirSmtp {
public:
    explicit MaildirSmtp(const MailFolder& folder);
    ~MaildirSmtp();
    MaildirSmtp(const MaildirSmtp&) = delete;
    MaildirSmtp& operator=(const MaildirSmtp&) = delete;

    std::uint16_t Port() const { return m_port; }
    std::string ErrorOutput() const { return m_process.ErrorOutput(); }
    // Waits, within a generous bound, until it has delivered n messages.
    bool WaitForMessages(size_t n);

private:
    std::filesystem::path m_portFile;
    ChildProcess m_process;
    std::uint16_t m_port = 0;
};

} // namespace vxtest
