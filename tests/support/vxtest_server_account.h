#pragma once

// Where the real servers that tests start (dovecot, the SMTP server, Apache)
// run and keep their files. Under root they run as the unprivileged account
// "nobody" (dovecot refuses to run its login process as root, Apache its
// workers) in a folder of their own outside the state root, which is private
// to root; otherwise as the test's user in the state root.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vxtest {

// The account the servers run as, and the command that starts a program as
// it (empty: as the test's user).
std::string ServerAccount();
std::vector<std::string> AsServerAccount();
// The primary group of an account (the account's name when it has none).
std::string GroupOf(const std::string& account);

// A folder for one server, removed with everything in it when the object
// goes if it lies outside the state root.
class ServerFolder {
public:
    explicit ServerFolder(std::string_view stem);
    ~ServerFolder();
    ServerFolder(const ServerFolder&) = delete;
    ServerFolder& operator=(const ServerFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // Hands what the test made in the folder to the servers' account.
    void GiveToServers() const;

private:
    std::filesystem::path m_path;
    bool m_outsideStateRoot = false;
};

// Whether something accepts connections on the port of the IPv4 address.
bool Accepts(const std::string& address, std::uint16_t port);
// A file's bytes (empty when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);

} // namespace vxtest
