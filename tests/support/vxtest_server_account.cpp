/*
 * Chooses the account for the servers that tests start and prepares folders which that account can
 * use. The effective user decides in every step: root switches to the unprivileged account and a
 * folder under the system's temporary directory, while another user keeps the own account and the
 * state root. A test fills a ServerFolder, calls GiveToServers, then starts the server behind the
 * AsServerAccount prefix; files that root adds after the handover still belong to root.
 */
#include "tests/support/vxtest_server_account.h"

#include "tests/support/vxtest.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vxtest {

namespace fs = std::filesystem;

namespace {

const char kUnprivileged[] = "nobody";

} // namespace

std::string GroupOf(const std::string& account) {
    const passwd* entry = getpwnam(account.c_str());
    // The group is looked up because its name differs between systems: the group of "nobody" is
    // "nogroup" on some and "nobody" on others.
    const group* primary = entry ? getgrgid(entry->pw_gid) : nullptr;
    return primary ? primary->gr_name : account;
}

std::string ServerAccount() {
    if (geteuid() == 0)
        return kUnprivileged;
    const passwd* entry = getpwuid(geteuid());
    // Empty when the user id has no entry in the account database.
    return entry ? entry->pw_name : "";
}

std::vector<std::string> AsServerAccount() {
    if (geteuid() != 0)
        return {};
    // Changing the user and group ids leaves root's supplementary groups in place; --clear-groups
    // drops them.
    return {"setpriv", "--reuid=" + std::string(kUnprivileged), "--regid=" + GroupOf(kUnprivileged),
            "--clear-groups"};
}

ServerFolder::ServerFolder(std::string_view stem) {
    if (geteuid() == 0) {
        // The state root is private to root; the servers' account must reach its folder.
        std::string pattern =
            (fs::temp_directory_path() / ("vxtest-" + std::string(stem) + "-XXXXXX")).string();
        // mkdtemp replaces the X's in the string itself, so pattern then holds the real path.
        if (mkdtemp(pattern.data()))
            m_path = pattern;
        m_outsideStateRoot = true;
        // mkdtemp makes the folder with mode 0700. This gives 0711: other accounts can pass
        // through to a path they know, but cannot list the folder.
        fs::permissions(m_path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    } else {
        m_path = NewStatePath(stem);
        fs::create_directories(m_path);
    }
}

ServerFolder::~ServerFolder() {
    // With an error_code remove_all reports failure without throwing, as a destructor must not
    // throw.
    std::error_code ignored;
    if (m_outsideStateRoot && !m_path.empty())
        fs::remove_all(m_path, ignored);
}

void ServerFolder::GiveToServers() const {
    if (geteuid() != 0)
        return;
    const passwd* entry = getpwnam(kUnprivileged);
    if (!entry)
        return;
    const auto give = [&](const fs::path& path) {
        // lchown changes a symbolic link itself, so a link's target outside the folder keeps its
        // owner.
        if (lchown(path.c_str(), entry->pw_uid, entry->pw_gid) != 0)
            ADD_FAILURE_AT(__FILE__, __LINE__) << "cannot hand " << path << " to " << kUnprivileged;
    };
    // The iterator yields what lies below the folder but not the folder itself.
    give(m_path);
    for (const auto& item : fs::recursive_directory_iterator(m_path))
        give(item.path());
}

// Tries once without retrying, so a caller that waits for a server has to repeat it. The address
// must be in dotted form, since inet_pton resolves no names. The server sees a connection that
// closes without data.
bool Accepts(const std::string& address, std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&endpoint), sizeof endpoint) == 0;
    close(fd);
    return connected;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace vxtest
