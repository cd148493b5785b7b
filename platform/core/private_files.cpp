/*
 * Opens or makes a user's private directories and files and refuses those that fail the checks.
 * Each is opened without following a symbolic link and then examined through the descriptor.
 * Directories report failure through the last error, files through errno.
 */
#include "core/private_files.h"

#include "core/errno_error.h"

#include <platform/errors.h>
#include <platform/trace.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool Refuse(const std::filesystem::path& dir, const std::string& why) {
    VxTraceError("vxplatform", "refusing %s: %s", dir.c_str(), why.c_str());
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

bool FailWithErrno() {
    // Reads errno, so it must run before another call can change it.
    SetLastError(ErrorFromErrno(errno));
    return false;
}

} // namespace

bool EnsurePrivateDir(const std::filesystem::path& dir) {
    // Ignored on purpose: if a parent could not be made, the mkdir below fails and gives the
    // reason.
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return FailWithErrno();

    // Checked and tightened through a descriptor, so that what is checked is
    // what is changed, whatever happens to the name meanwhile.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return Refuse(dir, "not a directory (a symbolic link or another kind of file)");
        return FailWithErrno();
    }
    struct stat status {};
    // Only the last branch sets this; the others have already set the last error. Our directory
    // with mode 0755 is tightened to 0700, while 0775 is refused because the group could write.
    bool usable = false;
    if (::fstat(fd, &status) != 0)
        FailWithErrno();
    else if (status.st_uid != ::geteuid())
        Refuse(dir, "owned by user " + std::to_string(status.st_uid) + ", not by this user (" +
                        std::to_string(::geteuid()) + ")");
    else if (status.st_mode & (S_IWGRP | S_IWOTH))
        Refuse(dir, "writable by other users");
    else if ((status.st_mode & (S_IRWXG | S_IRWXO)) && ::fchmod(fd, status.st_mode & S_IRWXU) != 0)
        FailWithErrno();
    else
        usable = true;
    ::close(fd);
    return usable;
}

int OpenPrivateFile(const std::filesystem::path& file, int flags, unsigned mode) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it changes nothing for
    // the regular files that are accepted.
    const int fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
        // A symbolic link shows up as ELOOP, reported like the other refusals.
        if (errno == ELOOP)
            errno = EACCES;
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = EACCES;
        return -1;
    }
    return fd;
}

} // namespace platform
