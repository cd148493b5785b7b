#pragma once

// A lock file that a process holds for as long as it lives, so that other
// processes can tell a live owner from a dead one without trusting process
// ids, which the system reuses. The lock dies with its holder. A prober that
// finds it abandoned cleans up after the dead process while holding it and
// removes the file before letting go; a new holder re-checks after locking
// that its file was not removed meanwhile.

#include "windows/unique_fd.h"

#include <filesystem>
#include <functional>

namespace platform {

class ProcessLock {
public:
    // Takes the lock at `path`, waiting while a prober cleans up.
    static ProcessLock Hold(const std::filesystem::path& path);

    ProcessLock() = default;
    bool Held() const { return m_fd.Valid(); }
    // Removes the file while still holding it, then lets go.
    void RemoveAndRelease();

private:
    ProcessLock(std::filesystem::path path, UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}

    std::filesystem::path m_path;
    UniqueFd m_fd;
};

enum class LockState { Held, Abandoned, Missing };

// Whether a live process holds the lock at `path`. When the lock is abandoned,
// `cleanUp` runs while the prober holds it, and the file is then removed.
LockState ProbeProcessLock(const std::filesystem::path& path, const std::function<void()>& cleanUp);

} // namespace platform
