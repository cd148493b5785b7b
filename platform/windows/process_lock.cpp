#include "windows/process_lock.h"

#include "core/private_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace platform {
namespace {

// The open file is still the one the path names (nobody removed it).
bool StillNamed(int fd, const std::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

} // namespace

ProcessLock ProcessLock::Hold(const std::filesystem::path& path) {
    for (;;) {
        UniqueFd fd(OpenPrivateFile(path, O_RDWR | O_CREAT));
        if (!fd.Valid() || ::flock(fd.Get(), LOCK_EX) != 0)
            return {};
        if (StillNamed(fd.Get(), path))
            return ProcessLock(path, std::move(fd));
    }
}

void ProcessLock::RemoveAndRelease() {
    if (!m_fd.Valid())
        return;
    ::unlink(m_path.c_str());
    m_fd.Reset();
}

LockState ProbeProcessLock(const std::filesystem::path& path, const std::function<void()>& cleanUp) {
    UniqueFd fd(OpenPrivateFile(path, O_RDWR));
    if (!fd.Valid())
        return LockState::Missing;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return LockState::Held;
    if (!StillNamed(fd.Get(), path)) // another prober cleaned up first
        return LockState::Missing;
    cleanUp();
    ::unlink(path.c_str()); // still locked: a new holder re-checks and makes its own file
    return LockState::Abandoned;
}

} // namespace platform
