#include "dpapi/user_key.h"

#include "core/private_files.h"
#include "core/state_root.h"

#include <platform/errors.h>

#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kKeyFile[] = "protect.key";

bool ReadAll(int fd, UserKey& key) {
    size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    unsigned char extra = 0;
    return ::read(fd, &extra, 1) == 0; // exactly the key's size
}

bool WriteAll(int fd, const UserKey& key) {
    size_t put = 0;
    while (put < key.size()) {
        const ssize_t n = ::write(fd, key.data() + put, key.size() - put);
        if (n <= 0)
            return false;
        put += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

} // namespace

std::optional<UserKey> LoadUserKey() {
    const auto folder = UserDir(); // the last error is set when it is refused
    if (!folder)
        return std::nullopt;
    const auto path = *folder / kKeyFile;
    UserKey key{};
    // Made under a temporary name and linked into place, so that a reader in
    // another process never sees a key file that is only partly written.
    int fd = OpenPrivateFile(path, O_RDONLY);
    if (fd < 0 && errno == ENOENT) {
        if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
            SetLastError(ERROR_GEN_FAILURE);
            return std::nullopt;
        }
        const auto temp = *folder / (std::string(kKeyFile) + "." + std::to_string(::getpid()));
        const int out = OpenPrivateFile(temp, O_WRONLY | O_CREAT | O_EXCL, 0600);
        const bool written = out >= 0 && WriteAll(out, key);
        if (out >= 0)
            ::close(out);
        // The first process to link its key wins; the others read that one.
        const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
        ::unlink(temp.c_str());
        if (linked)
            return key;
        fd = OpenPrivateFile(path, O_RDONLY);
    }
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    const bool read = ReadAll(fd, key);
    ::close(fd);
    if (!read) {
        SetLastError(ERROR_INVALID_DATA);
        return std::nullopt;
    }
    return key;
}

} // namespace platform
